#include "platform/sound.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QThread>

namespace platform {

namespace {

uint32_t le32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

uint16_t le16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// The format of a canonical 16-bit PCM WAV; none for anything else.
std::optional<QAudioFormat> pcm16_format(std::string_view wav) {
  if (wav.size() < 44 || wav.substr(0, 4) != "RIFF" || wav.substr(8, 8) != "WAVEfmt " || wav.substr(36, 4) != "data") {
    return std::nullopt;
  }
  const uint16_t channels = le16(wav, 22);
  const uint32_t rate = le32(wav, 24);
  if (le16(wav, 20) != 1 || le16(wav, 34) != 16 || channels < 1 || channels > 2 || rate < 8000 || rate > 192000) {
    return std::nullopt;
  }
  QAudioFormat format;
  format.setSampleRate(static_cast<int>(rate));
  format.setChannelCount(channels);
  format.setSampleFormat(QAudioFormat::Int16);
  return format;
}

// The sink and its buffer live on the output's thread, whose event loop feeds the sink.
class QtSoundOutput final : public SoundOutput {
 public:
  QtSoundOutput() {
    thread_.setObjectName(QStringLiteral("sound"));
    thread_.start();
    home_.moveToThread(&thread_);
  }

  ~QtSoundOutput() override {
    QMetaObject::invokeMethod(&home_, [this] { stop(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    // Kept on purpose: the sound server's client thread may still call a sink after it
    // was deleted (seen as a crash when the server ended later), so no sink is ever
    // deleted. There is one per sound format.
    for (auto& sink : sinks_) (void)sink.release();
  }

  bool play_wav_async(std::string_view wav) override {
    const std::optional<QAudioFormat> format = pcm16_format(wav);
    if (!format) return false;
    bool ok = false;
    QMetaObject::invokeMethod(&home_, [&] { ok = start(wav.substr(44), *format); }, Qt::BlockingQueuedConnection);
    return ok;
  }

  bool output_present() override {
    bool present = false;
    QMetaObject::invokeMethod(
        &home_, [&] { present = !QMediaDevices::defaultAudioOutput().isNull(); }, Qt::BlockingQueuedConnection);
    return present;
  }

 private:
  void stop() {
    if (sink_) sink_->stop();
    sink_ = nullptr;
    buffer_.reset();
  }

  // The sink for this device and format: made once, then started again for each sound.
  QAudioSink* sink_for(const QAudioDevice& device, const QAudioFormat& format) {
    for (size_t i = 0; i < sinks_.size(); ++i) {
      if (sinks_[i]->format() == format && device_ids_[i] == device.id()) return sinks_[i].get();
    }
    sinks_.push_back(std::make_unique<QAudioSink>(device, format));
    device_ids_.push_back(device.id());
    return sinks_.back().get();
  }

  bool start(std::string_view samples, const QAudioFormat& format) {
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(format)) return false;
    buffer_ = std::make_unique<QBuffer>();
    // Read in place: the caller keeps the bytes for as long as they may play.
    buffer_->setData(QByteArray::fromRawData(samples.data(), static_cast<qsizetype>(samples.size())));
    buffer_->open(QIODevice::ReadOnly);
    sink_ = sink_for(device, format);
    sink_->start(buffer_.get());
    if (sink_->error() == QAudio::NoError && sink_->state() != QAudio::StoppedState) return true;
    stop();
    return false;
  }

  QThread thread_;
  QObject home_;
  std::unique_ptr<QBuffer> buffer_;
  QAudioSink* sink_ = nullptr;  // the one playing, of sinks_
  std::vector<std::unique_ptr<QAudioSink>> sinks_;
  std::vector<QByteArray> device_ids_;  // sinks_'s devices, by index
};

}  // namespace

std::unique_ptr<SoundOutput> create_system_sound_output() { return std::make_unique<QtSoundOutput>(); }

}  // namespace platform
