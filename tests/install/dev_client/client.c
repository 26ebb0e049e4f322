/* A C program as an engineer writes it against the installed developer files:
 * opens the module, switches channel 3 on, reads the states, prints one line
 * and the driver's text for a refused call in UTF-8. */
#include <stdio.h>
#include <tlorvex/tlorvex.h>
#include <tlorvex/tlorvex_journal.h>

int main(int argc, char** argv) {
  ViChar resource[] = "VXI0::24::INSTR";
  ViSession vi = VI_NULL;
  ViStatus s = tlorvex_init(argc > 1 ? argv[1] : resource, VI_TRUE, VI_TRUE, &vi);
  if (s < VI_SUCCESS) {
    ViChar text[TLORVEX_UTF8_MESSAGE_SIZE];
    tlorvex_error_message_utf8(VI_NULL, s, text, sizeof text);
    printf("init failed: %s\n", text);
    return 1;
  }
  s = tlorvex_manual_cmd(vi, 3, TLORVEX_ON);
  ViUInt16 states[TLORVEX_CHANNELS];
  if (s >= VI_SUCCESS) s = tlorvex_state(vi, states);
  if (s < VI_SUCCESS) {
    printf("command failed: %ld\n", (long)s);
    return 1;
  }
  printf("states:");
  for (int k = 0; k < TLORVEX_CHANNELS; ++k) printf(" %u", (unsigned)states[k]);
  printf("\n");
  /* Channel 25 does not exist: the driver refuses it with a Russian text. */
  s = tlorvex_manual_cmd(vi, 25, TLORVEX_ON);
  ViChar text[TLORVEX_UTF8_MESSAGE_SIZE];
  tlorvex_error_message_utf8(vi, s, text, sizeof text);
  printf("channel 25: %s\n", text);
  printf("journal: %d\n", tlorvex_journal_status(NULL, 0));
  tlorvex_close(vi);
  return 0;
}
