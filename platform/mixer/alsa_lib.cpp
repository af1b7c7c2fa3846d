// The cards of the machine through libasound's simple mixer interface.
//
// libasound is loaded when first needed, so the runtime builds and runs on machines without
// it (there are then no ALSA mixers). The few entry points used are declared here from the
// library's documented C interface.
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <type_traits>

#include "platform/mixer/alsa_mixer.h"

namespace rv::mixer {

namespace {

// These stay opaque, and the code only passes pointers to them back to the library.
struct snd_mixer_t;
struct snd_mixer_elem_t;
// These are the channel ids given to the per-channel calls. Only front left and front right are
// ever chosen.
constexpr int kFrontLeft = 0;
constexpr int kFrontRight = 1;

using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
// This is installed as the library's error handler and drops its messages.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

// The table is filled by dlsym. Each two-entry array is indexed by side, with 0 for playback and 1
// for capture, so Card can index it with its bool capture flag.
struct Lib {
  int (*card_next)(int*) = nullptr;
  int (*card_get_name)(int, char**) = nullptr;
  int (*open)(snd_mixer_t**, int) = nullptr;
  int (*close)(snd_mixer_t*) = nullptr;
  int (*attach)(snd_mixer_t*, const char*) = nullptr;
  int (*selem_register)(snd_mixer_t*, void*, void*) = nullptr;
  int (*load)(snd_mixer_t*) = nullptr;
  int (*handle_events)(snd_mixer_t*) = nullptr;
  snd_mixer_elem_t* (*first_elem)(snd_mixer_t*) = nullptr;
  snd_mixer_elem_t* (*elem_next)(snd_mixer_elem_t*) = nullptr;
  const char* (*get_name)(snd_mixer_elem_t*) = nullptr;
  unsigned (*get_index)(snd_mixer_elem_t*) = nullptr;
  int (*has_volume[2])(snd_mixer_elem_t*) = {};
  int (*has_switch[2])(snd_mixer_elem_t*) = {};
  int (*has_channel[2])(snd_mixer_elem_t*, int) = {};
  int (*volume_range[2])(snd_mixer_elem_t*, long*, long*) = {};
  int (*get_volume[2])(snd_mixer_elem_t*, int, long*) = {};
  int (*set_volume[2])(snd_mixer_elem_t*, int, long) = {};
  int (*get_switch[2])(snd_mixer_elem_t*, int, int*) = {};
  int (*set_switch[2])(snd_mixer_elem_t*, int, int) = {};
  int (*set_error_handler)(ErrorHandler) = nullptr;
};

// Null when the library or one of its entry points is missing.
const Lib* Library() {
  // The lambda runs once, under a function-local static that C++ initializes safely across
  // threads. Its result is kept for the whole process, a null one included. The dlopen handle is
  // never closed, so the pointers stay valid.
  static const Lib* lib = []() -> const Lib* {
    void* h = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!h) return nullptr;
    static Lib a;
    bool ok = true;
    // get stores each symbol and folds whether it was found into ok, so one missing entry point
    // makes Library return null.
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(h, name));
      ok = ok && fn;
    };
    get(a.card_next, "snd_card_next");
    get(a.card_get_name, "snd_card_get_name");
    get(a.open, "snd_mixer_open");
    get(a.close, "snd_mixer_close");
    get(a.attach, "snd_mixer_attach");
    get(a.selem_register, "snd_mixer_selem_register");
    get(a.load, "snd_mixer_load");
    get(a.handle_events, "snd_mixer_handle_events");
    get(a.first_elem, "snd_mixer_first_elem");
    get(a.elem_next, "snd_mixer_elem_next");
    get(a.get_name, "snd_mixer_selem_get_name");
    get(a.get_index, "snd_mixer_selem_get_index");
    // The names of both sides are built from one pattern. For example, side 0 with "_volume" gives
    // snd_mixer_selem_has_playback_volume.
    const char* side[2] = {"playback", "capture"};
    for (int s = 0; s < 2; ++s) {
      const std::string p = side[s];
      get(a.has_volume[s], ("snd_mixer_selem_has_" + p + "_volume").c_str());
      get(a.has_switch[s], ("snd_mixer_selem_has_" + p + "_switch").c_str());
      get(a.has_channel[s], ("snd_mixer_selem_has_" + p + "_channel").c_str());
      get(a.volume_range[s], ("snd_mixer_selem_get_" + p + "_volume_range").c_str());
      get(a.get_volume[s], ("snd_mixer_selem_get_" + p + "_volume").c_str());
      get(a.set_volume[s], ("snd_mixer_selem_set_" + p + "_volume").c_str());
      get(a.get_switch[s], ("snd_mixer_selem_get_" + p + "_switch").c_str());
      get(a.set_switch[s], ("snd_mixer_selem_set_" + p + "_switch").c_str());
    }
    get(a.set_error_handler, "snd_lib_error_set_handler");
    if (!ok) return nullptr;
    // The handler is installed only after every symbol has resolved, because a partial table is
    // never used.
    a.set_error_handler(&Quiet);  // results are reported through codes
    return &a;
  }();
  return lib;
}

class Card final : public AlsaCard {
 public:
  // The constructor walks the loaded mixer's elements once and caches what each can do. The Card
  // takes over the mixer, and its destructor closes it.
  Card(const Lib& lib, snd_mixer_t* mixer, std::string name) : lib_(lib), mixer_(mixer), name_(std::move(name)) {
    for (auto* e = lib_.first_elem(mixer_); e; e = lib_.elem_next(e)) {
      AlsaElement info;
      info.name = lib_.get_name(e);
      // A nonzero index is appended, so a second element named Mic with index 1 becomes "Mic 1"
      // and stays distinct from the first.
      if (unsigned idx = lib_.get_index(e); idx > 0) info.name += " " + std::to_string(idx);
      for (int s = 0; s < 2; ++s) {
        const bool vol = lib_.has_volume[s](e) != 0;
        const bool sw = lib_.has_switch[s](e) != 0;
        long mn = 0, mx = 0;
        // The range is read only when the side has a volume. Otherwise min and max stay 0.
        if (vol) lib_.volume_range[s](e, &mn, &mx);
        // The side counts as two channels when it has front right, and as one channel otherwise.
        const DWORD ch = lib_.has_channel[s](e, kFrontRight) ? 2 : 1;
        if (s == 0) {
          info.playbackVolume = vol, info.playbackSwitch = sw;
          info.playbackMin = mn, info.playbackMax = mx, info.playbackChannels = ch;
        } else {
          info.captureVolume = vol, info.captureSwitch = sw;
          info.captureMin = mn, info.captureMax = mx, info.captureChannels = ch;
        }
      }
      // Elements with none of the four controls are skipped. Both vectors are pushed together, so
      // index i names the same element in each.
      if (info.playbackVolume || info.playbackSwitch || info.captureVolume || info.captureSwitch) {
        elements_.push_back(e);
        info_.push_back(std::move(info));
      }
    }
  }
  ~Card() override { lib_.close(mixer_); }

  std::string Name() const override { return name_; }
  std::vector<AlsaElement> Elements() const override { return info_; }
  int Refresh() override {
    const int r = lib_.handle_events(mixer_);
    // A positive event count collapses to 0, while a negative error code passes through.
    return r < 0 ? r : 0;
  }
  int GetVolume(std::size_t i, bool capture, DWORD ch, long& v) override {
    // capture indexes the per-side table. at() throws std::out_of_range for an element index
    // outside the cached list.
    return lib_.get_volume[capture](elements_.at(i), Channel(i, capture, ch), &v);
  }
  int SetVolume(std::size_t i, bool capture, DWORD ch, long v) override {
    return lib_.set_volume[capture](elements_.at(i), Channel(i, capture, ch), v);
  }
  int GetSwitch(std::size_t i, bool capture, DWORD ch, int& on) override {
    return lib_.get_switch[capture](elements_.at(i), Channel(i, capture, ch), &on);
  }
  int SetSwitch(std::size_t i, bool capture, DWORD ch, int on) override {
    return lib_.set_switch[capture](elements_.at(i), Channel(i, capture, ch), on);
  }

 private:
  // Any channel above 0 maps to front right only on a two-channel side. For example, channel 1 on
  // a one-channel element reads front left.
  int Channel(std::size_t i, bool capture, DWORD ch) const {
    const DWORD n = capture ? info_.at(i).captureChannels : info_.at(i).playbackChannels;
    return ch > 0 && n > 1 ? kFrontRight : kFrontLeft;
  }

  // This refers to the static table inside Library, which lives for the whole process.
  const Lib& lib_;
  snd_mixer_t* mixer_;
  std::string name_;
  std::vector<snd_mixer_elem_t*> elements_;
  std::vector<AlsaElement> info_;
};

}  // namespace

std::vector<std::shared_ptr<Device>> AlsaCards() {
  std::vector<std::shared_ptr<Device>> out;
  const Lib* lib = Library();
  if (!lib) return out;
  int card = -1;
  // Starting from -1 asks the library for the first card, and a result of -1 means there are no
  // more cards. A failing call also ends the loop.
  while (lib->card_next(&card) == 0 && card >= 0) {
    snd_mixer_t* mixer = nullptr;
    if (lib->open(&mixer, 0) < 0) continue;
    const std::string hw = "hw:" + std::to_string(card);
    // The card is attached as "hw:N", its simple elements are registered and then it is loaded.
    // Any failure closes the mixer and skips that card.
    if (lib->attach(mixer, hw.c_str()) < 0 || lib->selem_register(mixer, nullptr, nullptr) < 0 ||
        lib->load(mixer) < 0) {
      lib->close(mixer);
      continue;
    }
    std::string name = hw;
    char* cardName = nullptr;
    // The library's card name is preferred over "hw:N", and the string it allocates is released
    // with free.
    if (lib->card_get_name(card, &cardName) == 0 && cardName) {
      name = cardName;
      std::free(cardName);
    }
    // Ownership of the open mixer passes to the Card, which MakeAlsaMixer wraps as a Device.
    out.push_back(MakeAlsaMixer(std::make_unique<Card>(*lib, mixer, name)));
  }
  return out;
}

}  // namespace rv::mixer
