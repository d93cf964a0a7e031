// Where the cars are against each other: time gaps from line crossings, the
// official and live order, ratings, flags, weather and the radio.

#include <algorithm>
#include <cmath>

#include "sim/race.h"

namespace core_sim {

namespace {

// Works out who is ahead of whom and by how much, then derives flags, weather, radio traffic and
// field rating. CrossingLog keeps the times at which a car passed evenly spaced marks around the
// lap, and gap_behind asks the log of the car ahead when it was where the other car is now.
// update_order writes the positions that leader_idx reads, and update_flags needs that leader for
// the white flag, so the order has to be current before the flags. Loops over cars_ start at 1 and
// leave entry 0 out.
constexpr uint32_t kCheckered = 0x1, kWhite = 0x2, kGreen = 0x4, kYellow = 0x8, kBlue = 0x20,
                   kGreenHeld = 0x400, kCaution = 0x4000, kCautionWaving = 0x8000;

}  // namespace

// ---------------------------------------------------------------- crossings

void CrossingLog::reset() {
  times_.clear();
  first_ = 0;
  started_ = false;
}

void CrossingLog::advance(double progress, double t) {
  if (!started_) {
    started_ = true;
    // Marks are numbered from progress in laps times kPerLap, and times_[i] belongs to mark first_
    // + i. Recording starts at the next mark ahead, since the time of the one already passed is
    // unknown: 12.3 gives 13.
    first_ = static_cast<int64_t>(std::floor(progress * kPerLap)) + 1;
    last_progress_ = progress;
    last_t_ = t;
    return;
  }
  if (progress < last_progress_) {  // moved backwards (a reset): start again
    // The recursion goes one level deep, because reset clears started_ and the second call takes
    // the first-sample branch.
    reset();
    advance(progress, t);
    return;
  }
  const int64_t to = static_cast<int64_t>(std::floor(progress * kPerLap));
  int64_t next = first_ + static_cast<int64_t>(times_.size());
  // One step can pass several marks, and each gets a time by linear interpolation. Going from mark
  // 12.5 at 10.0 s to mark 14.5 at 10.2 s stores 10.05 for mark 13 and 10.15 for mark 14.
  while (next <= to) {
    const double at = static_cast<double>(next) / kPerLap;
    const double span = progress - last_progress_;
    const double f = span > 1e-12 ? (at - last_progress_) / span : 1.0;
    times_.push_back(last_t_ + (t - last_t_) * std::clamp(f, 0.0, 1.0));
    ++next;
  }
  while (times_.size() > kKeep) {
    times_.pop_front();
    // first_ must move with every pop, or the remaining times would belong to the wrong marks.
    ++first_;
  }
  last_progress_ = progress;
  last_t_ = t;
}

std::optional<double> CrossingLog::time_at(double progress) const {
  const double x = progress * kPerLap;
  const int64_t b = static_cast<int64_t>(std::floor(x));
  // No answer for a place the car has not reached, or one so old that its time was dropped. An
  // empty log fails this test for any mark.
  if (b < first_ || b >= first_ + static_cast<int64_t>(times_.size())) return std::nullopt;
  const double tb = times_[static_cast<size_t>(b - first_)];
  const int64_t b1 = b + 1;
  if (b1 >= first_ + static_cast<int64_t>(times_.size())) {
    // Between the last crossing and where the car is now.
    const double span = last_progress_ - static_cast<double>(b) / kPerLap;
    if (span <= 1e-12) return tb;
    // Past the newest mark the last sample serves as the far end. The clamp returns last_t_ for a
    // place beyond where the car was last seen.
    const double f = std::clamp((progress - static_cast<double>(b) / kPerLap) / span, 0.0, 1.0);
    return tb + (last_t_ - tb) * f;
  }
  const double tb1 = times_[static_cast<size_t>(b1 - first_)];
  return tb + (tb1 - tb) * (x - static_cast<double>(b));
}

// ---------------------------------------------------------------- order and flags

int Race::leader_idx() const {
  for (size_t i = 1; i < cars_.size(); ++i) {
    if (cars_[i].position == 1) return static_cast<int>(i);
  }
  // Callers test for an index above 0 before using it, so -1 must stay the answer when no car
  // holds position 1.
  return -1;
}

double Race::leader_progress() const {
  double best = -1e9;
  for (size_t i = 1; i < cars_.size(); ++i) {
    if (cars_[i].status == CarStatus::garage) continue;
    best = std::max(best, cars_[i].progress());
  }
  return best;
}

std::optional<double> Race::gap_behind(int ahead, int behind) const {
  const auto& a = cars_[static_cast<size_t>(ahead)];
  const auto& b = cars_[static_cast<size_t>(behind)];
  if (b.finished && a.finished) return b.finish_t - a.finish_t;
  const double p = b.finished ? static_cast<double>(b.completed) : b.progress();
  if (auto at = a.crossings.time_at(p)) {
    const double now = b.finished ? b.finish_t : t_;
    return std::max(0.0, now - *at);
  }
  return std::nullopt;
}

void Race::update_order() {
  std::vector<int> order;
  for (size_t i = 1; i < cars_.size(); ++i) order.push_back(static_cast<int>(i));
  if (kind_ == SessionKind::race) {
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
      const auto& a = cars_[static_cast<size_t>(x)];
      const auto& b = cars_[static_cast<size_t>(y)];
      // Laps completed count first, then who crossed the line earlier. Before the first full lap
      // there is no crossing to compare, so the grid decides.
      if (a.completed != b.completed) return a.completed > b.completed;
      if (a.completed == 0) return a.grid_slot < b.grid_slot;
      return a.crossed_at < b.crossed_at;
    });
  } else {
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
      const double ta = cars_[static_cast<size_t>(x)].best_lap, tb = cars_[static_cast<size_t>(y)].best_lap;
      // Cars without a lap time go last, and the stable sort keeps them in index order.
      if ((ta > 0) != (tb > 0)) return ta > 0;
      if (ta > 0 && ta != tb) return ta < tb;
      return false;
    });
  }
  std::vector<int> class_count(entry_.classes.size(), 0);
  for (size_t k = 0; k < order.size(); ++k) {
    auto& c = cars_[static_cast<size_t>(order[k])];
    c.position = static_cast<int>(k) + 1;
    // Counting per class while walking the overall order gives the class places: classes 0, 1, 0
    // become 1, 1, 2.
    c.class_position = ++class_count[static_cast<size_t>(entry_.cars[static_cast<size_t>(order[k])].class_index)];
  }

  std::vector<int> live = order;
  if (kind_ == SessionKind::race) {
    std::stable_sort(live.begin(), live.end(), [&](int x, int y) {
      const auto& a = cars_[static_cast<size_t>(x)];
      const auto& b = cars_[static_cast<size_t>(y)];
      // Finished cars stay ahead in finishing order whatever their progress now. The last
      // tie-break reads position, so the loop above has to run first.
      if (a.finished != b.finished) return a.finished;
      if (a.finished) return a.finish_t < b.finish_t;
      const double pa = a.progress(), pb = b.progress();
      if (pa != pb) return pa > pb;
      return a.position < b.position;
    });
  }
  // Without this the live class places would carry on from the official counts.
  std::fill(class_count.begin(), class_count.end(), 0);
  for (size_t k = 0; k < live.size(); ++k) {
    auto& c = cars_[static_cast<size_t>(live[k])];
    c.live_position = static_cast<int>(k) + 1;
    c.live_class_position = ++class_count[static_cast<size_t>(entry_.cars[static_cast<size_t>(live[k])].class_index)];
  }

  if (kind_ == SessionKind::race && state_ == SessionState::green) {
    const int lead = order.front();
    // The first leader is not a change. last_leader_ stands still outside green, so a lead that
    // changed hands under caution counts once when green returns.
    if (last_leader_ > 0 && lead != last_leader_) ++lead_changes_;
    last_leader_ = lead;
  }

  // Projected rating change in class order, once a second.
  if (tick_ % kHz == 0) {
    for (size_t k = 0; k < entry_.classes.size(); ++k) {
      std::vector<int> in_class;
      for (int idx : live) {
        if (entry_.cars[static_cast<size_t>(idx)].class_index == static_cast<int>(k)) in_class.push_back(idx);
      }
      const double n = static_cast<double>(in_class.size());
      for (size_t a = 0; a < in_class.size(); ++a) {
        const int ir = entry_.cars[static_cast<size_t>(in_class[a])].irating;
        double expected = 0;
        for (int other : in_class) {
          if (other == in_class[a]) continue;
          const int oi = entry_.cars[static_cast<size_t>(other)].irating;
          // Adds the chance that the other car beats this one, 0.5 for equal ratings, so the sum
          // is the number of cars expected ahead.
          expected += 1.0 / (1.0 + std::pow(10.0, (ir - oi) / 1600.0 * 2.0));
        }
        const double place = static_cast<double>(a);  // cars ahead of this one
        // Two equally rated cars expect 0.5 cars ahead each, so the first gains 60 and the second
        // loses 60. A car alone in its class gets 0.
        cars_[static_cast<size_t>(in_class[a])].irating_change =
            n > 1 ? std::round((expected - place) * 120.0 / std::max(1.0, n - 1)) : 0;
      }
    }
  }
}

void Race::update_flags() {
  uint32_t f = 0;
  if (state_ == SessionState::green) {
    f |= kGreenHeld;
    if (t_ < green_flag_until_) f |= kGreen;
    if (kind_ == SessionKind::race) {
      const int lead = leader_idx();
      // One lap short of the total means the leader is on the last lap.
      if (lead > 0 && cars_[static_cast<size_t>(lead)].completed == laps_total_ - 1) f |= kWhite;
    }
  } else if (state_ == SessionState::caution) {
    f |= kCaution;
    if (t_ - state_since_ < 12) f |= kCautionWaving;
  } else if (state_ == SessionState::checkered) {
    f |= kCheckered;
  }
  if (t_ < yellow_until_ && state_ == SessionState::green) f |= kYellow;

  // Blue flags: a car about to be lapped by one right behind it.
  for (size_t i = 1; i < cars_.size(); ++i) cars_[i].flags &= ~kBlue;
  if (kind_ == SessionKind::race && state_ == SessionState::green) {
    for (size_t i = 1; i < cars_.size(); ++i) {
      const auto& slow = cars_[i];
      if (slow.status != CarStatus::track) continue;
      for (size_t j = 1; j < cars_.size(); ++j) {
        const auto& fast = cars_[j];
        if (j == i || fast.status != CarStatus::track) continue;
        // Half a lap more progress separates lapping from a fight for position. At 10.95 against
        // 9.96 laps the faster car is 0.01 lap behind on the road, 50 m on a 5000 m track, and the
        // slower one gets the blue flag.
        if (fast.progress() - slow.progress() < 0.5) continue;
        const double gap = Track::forward(fast.pct, slow.pct) * track_.length_m;
        if (gap < 70) {
          cars_[i].flags |= kBlue;
          break;
        }
      }
    }
  }
  const auto& me = cars_[static_cast<size_t>(player_idx())];
  // The session flags also carry the player's own bits. 0x20 is the blue flag, so this has to
  // follow the loop above.
  f |= me.flags & (0x20000u | 0x10000u | 0x100000u | 0x80000u | 0x20u);
  session_flags_ = f;

  // A short dip of the connection now and then.
  if (tick_ % kHz == 0 && t_ > conn_bad_until_ && rng_.chance(0.002)) conn_bad_until_ = t_ + rng_.uniform(3, 7);
  conn_quality_ = t_ < conn_bad_until_ ? 0.62 : 1.0;
}

void Race::update_weather() {
  air_temp_ = std::clamp(air_temp_ + rng_.normal(0, 0.05), 5.0, 38.0);
  const double sun = skies_ == 0 ? 12 : skies_ == 1 ? 9 : skies_ == 2 ? 5 : 2;
  // The step is per call, not per second: with air at 20, skies_ at 0 and the track at 27, the
  // target is 32 and the track gains 0.1 before noise.
  track_temp_ += (air_temp_ + sun - track_temp_) * 0.02 + rng_.normal(0, 0.03);
  humidity_ = std::clamp(humidity_ + rng_.normal(0, 0.3), 20.0, 98.0);
  wind_ms_ = std::clamp(wind_ms_ + rng_.normal(0, 0.15), 0.0, 14.0);
  wind_dir_ += rng_.normal(0, 0.02);
  if (wind_dir_ < 0) wind_dir_ += 2 * 3.14159265358979;
  if (wind_dir_ >= 2 * 3.14159265358979) wind_dir_ -= 2 * 3.14159265358979;
  if (rng_.chance(0.003)) skies_ = std::clamp(skies_ + (rng_.chance(0.5) ? 1 : -1), 0, 3);
  // Only rain already falling varies, and once it reaches 0 it stays there.
  if (precip_ > 0) precip_ = std::clamp(precip_ + rng_.normal(0, 0.5), 0.0, 100.0);
}

void Race::update_radio() {
  if (talker_ >= 0 && t_ >= talk_until_) talker_ = -1;
  if (t_ < next_talk_) return;
  talker_ = rng_.range(1, static_cast<int>(cars_.size()) - 1);
  channel_ = rng_.chance(0.8) ? "@ALL" : "@TEAM";
  talk_until_ = t_ + rng_.uniform(2, 6);
  // Counted from the end of the talk, so at least 15 seconds of silence separate two talkers.
  next_talk_ = talk_until_ + rng_.uniform(15, 60);
}

double Race::sof() const {
  // With this k each term is 2 to the power of -rating/1600, which weighs lower ratings more.
  // Ratings 1600 and 3200 give 0.5 + 0.25 and a result of 2264, below their mean of 2400.
  const double k = 1600.0 / std::log(2.0);
  double sum = 0;
  int n = 0;
  for (size_t i = 1; i < cars_.size(); ++i) {
    sum += std::exp(-entry_.cars[i].irating / k);
    ++n;
  }
  if (n == 0 || sum <= 0) return 0;
  return std::round(k * std::log(n / sum));
}

}  // namespace core_sim
