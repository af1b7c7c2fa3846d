// ALSA sound cards, for capture and playback.
//
// libasound is loaded when first needed, so the runtime builds and runs on machines without
// it (there every open reports MMSYSERR_NODRIVER). The few entry points used are declared
// here from the library's documented C interface. The PCM's plug layer converts to the
// format asked for: 8000 Hz 8-bit unsigned mono for capture, 16-bit mono for playback.
#include <dlfcn.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/audio/internal.h"

namespace rv::audio {

namespace {

struct snd_pcm_t;
constexpr int kStreamPlayback = 0;
constexpr int kStreamCapture = 1;
constexpr int kFormatU8 = 1;
constexpr int kFormatS16LE = 2;
constexpr int kAccessRwInterleaved = 3;
constexpr int kOpenNonblock = 1;
constexpr unsigned kLatencyUs = 100000;
constexpr long kCaptureFrames = 256;  // 32 ms
constexpr long kPlaybackFrames = 160;  // 20 ms

using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);

struct Alsa {
  int (*open)(snd_pcm_t**, const char*, int, int) = nullptr;
  int (*set_params)(snd_pcm_t*, int, int, unsigned, unsigned, int, unsigned) = nullptr;
  int (*nonblock)(snd_pcm_t*, int) = nullptr;
  int (*start)(snd_pcm_t*) = nullptr;
  long (*readi)(snd_pcm_t*, void*, unsigned long) = nullptr;
  long (*writei)(snd_pcm_t*, const void*, unsigned long) = nullptr;
  int (*wait)(snd_pcm_t*, int) = nullptr;
  int (*recover)(snd_pcm_t*, int, int) = nullptr;
  int (*drop)(snd_pcm_t*) = nullptr;
  int (*prepare)(snd_pcm_t*) = nullptr;
  int (*close)(snd_pcm_t*) = nullptr;
  int (*set_error_handler)(ErrorHandler) = nullptr;
  bool loaded = false;
};

void Quiet(const char*, int, const char*, int, const char*, ...) {}

// Null when the library or one of its entry points is missing.
const Alsa* Library() {
  static const Alsa* lib = [] () -> const Alsa* {
    void* h = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!h) return nullptr;
    static Alsa a;
    bool ok = true;
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(h, name));
      ok = ok && fn;
    };
    get(a.open, "snd_pcm_open");
    get(a.set_params, "snd_pcm_set_params");
    get(a.nonblock, "snd_pcm_nonblock");
    get(a.start, "snd_pcm_start");
    get(a.readi, "snd_pcm_readi");
    get(a.writei, "snd_pcm_writei");
    get(a.wait, "snd_pcm_wait");
    get(a.recover, "snd_pcm_recover");
    get(a.drop, "snd_pcm_drop");
    get(a.prepare, "snd_pcm_prepare");
    get(a.close, "snd_pcm_close");
    get(a.set_error_handler, "snd_lib_error_set_handler");
    if (!ok) return nullptr;
    // The library prints its own complaints to stderr; results are reported through codes.
    a.set_error_handler(&Quiet);
    a.loaded = true;
    return &a;
  }();
  return lib;
}

// The one translation of ALSA's negative errno values to multimedia codes.
MMRESULT FromAlsa(int err) {
  switch (-err) {
    case 0: return MMSYSERR_NOERROR;
    case ENOENT: return MMSYSERR_BADDEVICEID;  // no PCM by that name
    case ENODEV: case ENXIO: case ESHUTDOWN: return MMSYSERR_NODRIVER;  // no card, or unplugged
    case EBUSY: case EAGAIN: return MMSYSERR_ALLOCATED;
    case ENOMEM: return MMSYSERR_NOMEM;
    case EINVAL: return WAVERR_BADFORMAT;  // the card refused the format
    case EACCES: case EPERM: return MMSYSERR_NOTENABLED;
    default: return MMSYSERR_ERROR;
  }
}

// Opens `name` for `stream` in `format`, mono, 8000 Hz. Returns the MMSYSERR code.
MMRESULT OpenPcm(const Alsa& a, const std::string& name, int stream, int format, snd_pcm_t** out) {
  *out = nullptr;
  snd_pcm_t* pcm = nullptr;
  // Non-blocking open: a busy card must answer "in use", not make the caller wait.
  int err = a.open(&pcm, name.c_str(), stream, kOpenNonblock);
  if (err < 0) return FromAlsa(err);
  err = a.set_params(pcm, format, kAccessRwInterleaved, 1, kCaptureRate, 1, kLatencyUs);
  if (err < 0) {
    a.close(pcm);
    return FromAlsa(err);
  }
  *out = pcm;
  return MMSYSERR_NOERROR;
}

class AlsaCapture final : public CaptureStream {
 public:
  AlsaCapture(CaptureSink& sink, const Alsa& a, snd_pcm_t* pcm) : sink_(sink), a_(a), pcm_(pcm) {
    worker_.Start([this] { Run(); });
  }
  ~AlsaCapture() override {
    worker_.Stop();
    if (pcm_) a_.close(pcm_);
  }

 private:
  void Run() {
    std::vector<BYTE> buf(kCaptureFrames);
    a_.start(pcm_);
    while (!worker_.Quitting()) {
      int err = a_.wait(pcm_, 100);
      if (err == 0) continue;
      long n = err < 0 ? err : a_.readi(pcm_, buf.data(), buf.size());
      if (n == -EAGAIN) continue;
      if (n < 0) {
        // Overruns and suspends are recovered; anything else means the card is gone.
        err = a_.recover(pcm_, static_cast<int>(n), 1);
        if (err < 0) {
          sink_.Failed(FromAlsa(err));
          return;
        }
        a_.start(pcm_);
        continue;
      }
      sink_.Deliver(buf.data(), static_cast<std::size_t>(n));
    }
  }

  CaptureSink& sink_;
  const Alsa& a_;
  snd_pcm_t* pcm_;
  Worker worker_;
};

class AlsaInput final : public CaptureDevice {
 public:
  explicit AlsaInput(std::string name) : name_(std::move(name)) {}
  std::string Name() const override { return "ALSA " + name_; }
  MMRESULT Open(CaptureSink& sink, std::unique_ptr<CaptureStream>& out) override {
    const Alsa* a = Library();
    if (!a) return MMSYSERR_NODRIVER;
    snd_pcm_t* pcm = nullptr;
    const MMRESULT r = OpenPcm(*a, name_, kStreamCapture, kFormatU8, &pcm);
    if (r != MMSYSERR_NOERROR) return r;
    out = std::make_unique<AlsaCapture>(sink, *a, pcm);
    return MMSYSERR_NOERROR;
  }

 private:
  const std::string name_;
};

class AlsaOutput final : public OutputDevice {
 public:
  explicit AlsaOutput(std::string name) : name_(std::move(name)) {}
  ~AlsaOutput() override {
    worker_.Stop();
    if (pcm_) a_->close(pcm_);
  }

  MMRESULT Play(std::shared_ptr<const Pcm> sound, bool loop, DWORD) override {
    std::lock_guard lock(mutex_);
    if (!pcm_) {
      a_ = Library();
      if (!a_) return MMSYSERR_NODRIVER;
      const MMRESULT r = OpenPcm(*a_, name_, kStreamPlayback, kFormatS16LE, &pcm_);
      if (r != MMSYSERR_NOERROR) return r;
      a_->nonblock(pcm_, 0);  // the writer thread paces itself on the card
      worker_.Start([this] { Run(); });
    } else {
      a_->drop(pcm_);
      a_->prepare(pcm_);
    }
    sound_ = std::move(sound);
    loop_ = loop;
    pos_ = 0;
    return MMSYSERR_NOERROR;
  }

  void Stop(DWORD) override {
    std::lock_guard lock(mutex_);
    if (!sound_) return;
    sound_.reset();
    a_->drop(pcm_);
    a_->prepare(pcm_);
  }

 private:
  void Run() {
    std::vector<std::int16_t> chunk;
    while (!worker_.Quitting()) {
      {
        std::lock_guard lock(mutex_);
        if (sound_ && !sound_->samples.empty()) {
          const auto& s = sound_->samples;
          chunk.clear();
          while (chunk.size() < kPlaybackFrames && (loop_ || pos_ < s.size())) {
            chunk.push_back(s[pos_ % s.size()]);
            ++pos_;
          }
          if (chunk.empty()) {
            sound_.reset();
          } else {
            const long n = a_->writei(pcm_, chunk.data(), chunk.size());
            if (n < 0) a_->recover(pcm_, static_cast<int>(n), 1);
          }
          continue;
        }
      }
      worker_.Wait(10);
    }
  }

  const std::string name_;
  std::mutex mutex_;  // guards everything below, and every use of pcm_ after it opens
  const Alsa* a_ = nullptr;
  snd_pcm_t* pcm_ = nullptr;
  std::shared_ptr<const Pcm> sound_;
  bool loop_ = false;
  std::size_t pos_ = 0;
  Worker worker_;
};

}  // namespace

std::shared_ptr<CaptureDevice> MakeAlsaInput(const std::string& name) {
  return std::make_shared<AlsaInput>(name);
}

std::shared_ptr<OutputDevice> MakeAlsaOutput(const std::string& name) {
  return std::make_shared<AlsaOutput>(name);
}

}  // namespace rv::audio
