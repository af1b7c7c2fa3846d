// HalvicRingvale: places and answers VoIP calls from an ordinary telephone wired to the sound
// card. No arguments; everything it needs lives in the registry.
#include "dialer/ringvale_app.h"

int main() {
  CHalvicRingvaleApp app;
  return app.Run();
}
