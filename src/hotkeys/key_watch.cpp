/*
 * Turns key-downs, key-ups and registered hotkey reports into the binding ids to fire and a list
 * of events that explain the decision. The caller owns all state: the KeyTable, which each
 * key-down and key-up updates, and the RecentFire list, which must be the same one for both report
 * paths, since dedupe_hotkey_fire compares them through it.
 */
#include "hotkeys/key_watch.h"

#include <algorithm>

namespace {

// An entry is the time plus one, so 5001 seen at 5400 is 399 ms old. An entry of 0 must be ruled
// out first, and a time ahead of `now` counts as age 0.
uint64_t last_down_age(uint64_t entry, uint64_t now) { return now >= entry - 1 ? now - (entry - 1) : 0; }

}  // namespace

bool is_modifier_vk(uint32_t vk) {
  return vk == 16 || vk == 17 || vk == 18 || vk == 91 || vk == 92 || (vk >= 160 && vk <= 165);
}

uint32_t held_modifiers(const KeyTable& table, uint64_t now, uint32_t mods) {
  struct Held {
    uint32_t vk, bit;
  };
  static constexpr Held held[] = {{17, kModCtrl},  {162, kModCtrl}, {163, kModCtrl}, {18, kModAlt},
                                  {164, kModAlt},  {165, kModAlt},  {16, kModShift}, {160, kModShift},
                                  {161, kModShift}, {91, kModWin},  {92, kModWin}};
  for (const Held& h : held) {
    const uint64_t entry = table.down[h.vk];
    // The age limit keeps a modifier whose key-up went missing from counting as held for good:
    // 1499 ms still counts, 1500 does not.
    if (entry != 0 && last_down_age(entry, now) <= kHeldModifierMs) mods |= h.bit;
  }
  return mods;
}

bool dedupe_hotkey_fire(std::vector<RecentFire>& list, uint32_t id, uint8_t source, uint64_t now,
                        std::vector<HotkeyEvent>& events) {
  std::erase_if(list, [&](const RecentFire& f) { return now - f.at > kDoubleWindowMs; });
  const auto other = std::find_if(list.begin(), list.end(),
                                  [&](const RecentFire& f) { return f.id == id && f.source != source; });
  if (other != list.end()) {
    // The pair is used up here, so a third report of the binding counts as a new press.
    list.erase(other);
    events.push_back({HotkeyEvent::Kind::doubled, source, false, id});
    return false;
  }
  std::erase_if(list, [&](const RecentFire& f) { return f.id == id && f.source == source; });
  list.push_back({id, source, now});
  events.push_back({HotkeyEvent::Kind::fired, source, false, id});
  return true;
}

KeyDownOutcome watch_key_down(KeyTable& table, std::vector<RecentFire>& recent, const std::vector<HookKey>& keys,
                              uint32_t vk, bool injected, uint32_t mods_now, uint64_t now, bool capturing,
                              std::vector<HotkeyEvent>& events) {
  KeyDownOutcome out;
  vk &= 0xFF;
  if (is_modifier_vk(vk)) {
    // Returns before the capture is looked at, so pressing Ctrl alone does not end a capture.
    table.down[vk] = now + 1;
    return out;
  }
  const uint32_t mods = held_modifiers(table, now, mods_now);
  const uint64_t previous = table.down[vk];
  // Repeats renew the time as well, so a key held for many seconds stays stale as long as its
  // repeats come less than 1100 ms apart.
  table.down[vk] = now + 1;
  // A key held down repeats; only a key that was up, or whose key-up went missing long
  // ago, is a press.
  const bool fresh = previous == 0 || last_down_age(previous, now) >= kFreshPressMs;
  if (capturing) {
    out.for_capture = true;
    out.captured = format_hotkey(mods, vk);
    return out;
  }
  if (!fresh) return out;
  for (const HookKey& k : keys) {
    if (k.vk != vk) continue;
    // The modifiers must match exactly: Ctrl+Shift+F5 does not fire a binding on Ctrl+F5 but
    // records a miss. The loop goes on, as several bindings may use the same key.
    if (k.mods == mods) {
      events.push_back({HotkeyEvent::Kind::seen, kSourceHook, injected, k.id, vk, mods});
      if (dedupe_hotkey_fire(recent, k.id, kSourceHook, now, events)) out.fire.push_back(k.id);
    } else {
      events.push_back({HotkeyEvent::Kind::miss, kSourceHook, injected, k.id, vk, mods, k.mods});
    }
  }
  return out;
}

void watch_key_up(KeyTable& table, uint32_t vk) { table.down[vk & 0xFF] = 0; }

bool registered_hotkey_pressed(std::vector<RecentFire>& recent, const std::vector<HookKey>& keys, uint32_t id,
                               uint64_t now, std::vector<HotkeyEvent>& events) {
  const auto it = std::find_if(keys.begin(), keys.end(), [&](const HookKey& k) { return k.id == id; });
  if (it == keys.end()) {
    // No watch: the registration is the only path.
    events.push_back({HotkeyEvent::Kind::fired, kSourceRegister, false, id});
    return true;
  }
  events.push_back({HotkeyEvent::Kind::seen, kSourceRegister, false, id, it->vk, it->mods});
  return dedupe_hotkey_fire(recent, id, kSourceRegister, now, events);
}
