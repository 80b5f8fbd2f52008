// A station on the simulated card in the given folder that steps valve 1 by hand STEPS times
// and waits to be killed.  It writes "r" to its standard output once the station is made,
// then waits for a byte on its standard input before its first step, and writes "d" once the
// state file shows the last step.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cycle/controller.h"
#include "model/tick_clock.h"
#include "sim/simulated_card.h"
#include "station/station.h"

int main(int argc, char **argv) {
  using namespace tavelor;
  if (argc != 3) {
    std::fprintf(stderr, "usage: killed_station FOLDER STEPS\n");
    return 2;
  }
  const int steps = std::atoi(argv[2]);
  SimulatedCard simulated(kDefaultPort);
  InterfaceCard card{simulated, kDefaultPort};
  ManualTickClock clock(1000);
  Controller controller({card, clock, argv[1]});
  const LoadOutcome loaded = controller.loadConfiguration();
  Station station(controller, {"tavelor-sim", "test", "simulated", {}, nullptr});
  station.recordStart(loaded);
  char go = 0;
  if (write(STDOUT_FILENO, "r", 1) != 1 || read(STDIN_FILENO, &go, 1) != 1)
    return 1;
  for (int i = 0; i < steps; ++i)
    controller.stepValves(true, false);
  const ValvePosition last = station.state().valves[0];
  // The test's signal only; the station itself never waits like this.
  const timespec pause{0, 1000000};
  while (loadStationState(argv[1]).state.valves[0] != last)
    nanosleep(&pause, nullptr);
  if (write(STDOUT_FILENO, "d", 1) != 1)
    return 1;
  for (;;)
    ::pause();
}
