/* Control of the simulated VXI system for tests. libvisasim.so exports these
 * beside the VISA entry points. Reach them through the same library the VISA
 * binding loaded (dlopen of the same path gives the same instance), e.g. with
 * visasimControlOpen below. */
#ifndef ORVEX_SIM_SIM_CONTROL_H
#define ORVEX_SIM_SIM_CONTROL_H

#include <dlfcn.h>
#include <stddef.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* on != 0: the simulator's clock stands still until visasim_clock_advance_ms
 * moves it; 0: back to the monotonic clock (time never runs backwards). */
void visasim_clock_manual(int on);
void visasim_clock_advance_ms(unsigned long long ms);

/* Closes every open handle and forgets the system and the trace file: the next
 * viOpenDefaultRM reads ORVEX_SIM_SYSTEM and ORVEX_SIM_TRACE again and every
 * device starts from power-up. Handles issued before stay invalid. */
void visasim_reset_system(void);

/* Resource managers, sessions and find lists open now. */
unsigned long visasim_open_object_count(void);

/* Register accesses that reached a device (failed ones included), and
 * commands the ORVEX-2 modules executed, since the last reset. */
unsigned long long visasim_register_read_count(void);
unsigned long long visasim_register_write_count(void);
unsigned long long visasim_command_count(void);

/* Seams for tests of the library's own defences. The next handle issued is
 * the first free one after `last` (a counter near 2^32 shows the wrap). */
void visasim_handle_counter_set(unsigned long last);
/* The next VISA call throws a C++ exception (std::bad_alloc) inside the
 * library before doing anything; the entry point must answer
 * VI_ERROR_SYSTEM_ERROR with one line on stderr. */
void visasim_throw_in_next_call(void);

#ifdef __cplusplus
}
#endif

typedef struct VisasimControl {
  void* library;
  void (*clock_manual)(int);
  void (*clock_advance_ms)(unsigned long long);
  void (*reset_system)(void);
  unsigned long (*open_object_count)(void);
  unsigned long long (*register_read_count)(void);
  unsigned long long (*register_write_count)(void);
  unsigned long long (*command_count)(void);
} VisasimControl;

/* Opens the simulator at `path` (normally the library the VISA binding loads)
 * and resolves the control functions. 0 on success, -1 when the library or one
 * of the functions is missing (then *control is all null). */
static inline int visasimControlOpen(const char* path, VisasimControl* control) {
  VisasimControl c;
  memset(&c, 0, sizeof c);
  c.library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (c.library == NULL) {
    memset(control, 0, sizeof *control);
    return -1;
  }
#define VISASIM_RESOLVE(field, name)            \
  *(void**)(&c.field) = dlsym(c.library, name); \
  if (c.field == NULL) {                        \
    dlclose(c.library);                         \
    memset(control, 0, sizeof *control);        \
    return -1;                                  \
  }
  VISASIM_RESOLVE(clock_manual, "visasim_clock_manual")
  VISASIM_RESOLVE(clock_advance_ms, "visasim_clock_advance_ms")
  VISASIM_RESOLVE(reset_system, "visasim_reset_system")
  VISASIM_RESOLVE(open_object_count, "visasim_open_object_count")
  VISASIM_RESOLVE(register_read_count, "visasim_register_read_count")
  VISASIM_RESOLVE(register_write_count, "visasim_register_write_count")
  VISASIM_RESOLVE(command_count, "visasim_command_count")
#undef VISASIM_RESOLVE
  *control = c;
  return 0;
}

/* Drops the reference visasimControlOpen took. */
static inline void visasimControlClose(VisasimControl* control) {
  if (control->library != NULL) dlclose(control->library);
  memset(control, 0, sizeof *control);
}

#endif
