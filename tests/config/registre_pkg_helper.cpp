// A second process for the configuration tests: reads the stored configuration
// as the program does at start-up and prints what it found, one value a line.
// Usage: registre_pkg_helper <working folder>; exit status 0 when Read_config
// answered true, 3 when false.
#include <unistd.h>

#include <cstdio>

#include "config/registre_pkg.h"
#include "core/common_types.h"
#include "support/log.h"

int main(int argc, char** argv) {
  // Its own folder, so its log does not replace the test's.
  if (argc != 2 || chdir(argv[1]) != 0) {
    return 2;
  }
  logfile::Open_log();
  bool ok = registre_pkg::Read_config();
  logfile::Close_log();
  const common_types::Settings_t& s = common_types::Settings;
  std::printf("MicroNum=%u\nMicroStr=%s\nMidiNum=%u\nMidiStr=%s\nFreq=%d\n", s.Wave_in_device,
              s.Wave_in_device_name.c_str(), s.Midi_out_device, s.Midi_out_device_name.c_str(),
              s.Sampling_frequency);
  return ok ? 0 : 3;
}
