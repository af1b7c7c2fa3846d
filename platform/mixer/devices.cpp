// Choosing the mixer devices of this process; the one place that turns the configuration into
// backends.
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/core/prefix.h"
#include "platform/mixer/alsa_mixer.h"
#include "platform/mixer/device.h"
#include "platform/mixer/simulated.h"

#ifdef RV_MIXER_POST_WITH_WINDOWS
#include "platform/window/window.h"
#endif

namespace rv::mixer {

namespace {

struct Choice {
  std::mutex mutex;
  std::optional<std::vector<std::shared_ptr<Device>>> override;
  // The simulated card, one object per prefix, so a test that moves the prefix gets a card
  // whose state lives there.
  std::map<std::string, std::shared_ptr<Device>> simulated;
  std::optional<std::vector<std::shared_ptr<Device>>> alsa;  // enumerated once
};

// Never destroyed: handles may still be closed during static teardown.
Choice& State() {
  static auto* c = new Choice;
  return *c;
}

void DefaultPoster(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
#ifdef RV_MIXER_POST_WITH_WINDOWS
  PostMessage(hwnd, msg, wParam, lParam);
#else
  (void)hwnd, (void)msg, (void)wParam, (void)lParam;
#endif
}

std::mutex g_posterMutex;
Poster g_poster = &DefaultPoster;

}  // namespace

std::vector<std::shared_ptr<Device>> CurrentDevices() {
  Choice& c = State();
  std::lock_guard lock(c.mutex);
  if (c.override) return *c.override;
  const char* env = std::getenv("RINGVALE_MIXER");
  std::string config = env && *env ? env : "sim";
  std::vector<std::shared_ptr<Device>> out;
  std::istringstream words(config);
  std::string word;
  while (std::getline(words, word, ',')) {
    if (word == "sim") {
      const std::string prefix = rv::PrefixDir();
      auto& sim = c.simulated[prefix];
      if (!sim) sim = SimulatedMixer::MakeDefault();
      out.push_back(sim);
    } else if (word == "alsa") {
      if (!c.alsa) c.alsa = AlsaCards();
      out.insert(out.end(), c.alsa->begin(), c.alsa->end());
    }
  }
  return out;
}

void UseDevices(std::vector<std::shared_ptr<Device>> devices) {
  Choice& c = State();
  std::lock_guard lock(c.mutex);
  c.override = std::move(devices);
}

void UseConfiguredDevices() {
  Choice& c = State();
  std::lock_guard lock(c.mutex);
  c.override.reset();
}

Poster SetPoster(Poster poster) {
  std::lock_guard lock(g_posterMutex);
  Poster old = g_poster;
  g_poster = poster ? poster : &DefaultPoster;
  return old;
}

void Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Poster p;
  {
    std::lock_guard lock(g_posterMutex);
    p = g_poster;
  }
  p(hwnd, msg, wParam, lParam);
}

}  // namespace rv::mixer
