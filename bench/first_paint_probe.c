/* Finds a program's first paint from outside it: loaded with LD_PRELOAD into
 * any X client that draws through libxcb (Qt's xcb platform does), it notes
 * the first image sent to a window, the moment a window's content is first
 * handed to the X server. Nothing of the program is changed or linked.
 *
 *   ORVEX_PROBE=exit   the process leaves (status 0) once that image has been
 *                      flushed to the server: exec to first paint, then out;
 *   ORVEX_PROBE=note   the process goes on; when ORVEX_PROBE_FILE is set, the
 *                      monotonic time of the first paint (seconds) is
 *                      written to that file, so a runner knows the program
 *                      is up before it acts on it.
 *
 * The calls watched are those a backing store is flushed with: an image put
 * through shared memory or a plain put, or a copy from an off-screen pixmap. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Only the shapes of the calls are needed; the values pass through untouched. */
typedef struct xcb_connection_t xcb_connection_t;
typedef struct {
  unsigned int sequence;
} xcb_void_cookie_t;

/* The real call, from the library that has it: Qt's platform plugin is
 * loaded with dlopen, so its libxcb may stand outside the global scope that
 * RTLD_NEXT searches. */
static void* real(const char* name, const char* library) {
  void* f = dlsym(RTLD_NEXT, name);
  if (f == NULL) {
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == NULL) handle = dlopen(library, RTLD_LAZY);
    if (handle != NULL) f = dlsym(handle, name);
  }
  if (f == NULL) {
    fprintf(stderr, "first_paint_probe: %s not found\n", name);
    _exit(99);
  }
  return f;
}

static int painted;

static void firstPaint(xcb_connection_t* c) {
  if (painted) return;
  painted = 1;
  const char* mode = getenv("ORVEX_PROBE");
  if (mode != NULL && strcmp(mode, "exit") == 0) {
    int (*flush)(xcb_connection_t*) = (int (*)(xcb_connection_t*))real("xcb_flush", "libxcb.so.1");
    flush(c);
    _exit(0);
  }
  const char* file = getenv("ORVEX_PROBE_FILE");
  if (file == NULL || *file == '\0') return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[64];
  const int n = snprintf(line, sizeof line, "%lld.%09ld\n", (long long)now.tv_sec, now.tv_nsec);
  const int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (write(fd, line, (size_t)n) != n) {
    /* The runner sees a short file and waits on; nothing else to do here. */
  }
  close(fd);
}

#define NEXT(name, library) ((name##_fn)real(#name, library))

typedef xcb_void_cookie_t (*xcb_shm_put_image_fn)(xcb_connection_t*, uint32_t, uint32_t, uint16_t,
                                                  uint16_t, uint16_t, uint16_t, uint16_t, uint16_t,
                                                  int16_t, int16_t, uint8_t, uint8_t, uint8_t,
                                                  uint32_t, uint32_t);
xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, uint32_t drawable, uint32_t gc,
                                    uint16_t total_width, uint16_t total_height, uint16_t src_x,
                                    uint16_t src_y, uint16_t src_width, uint16_t src_height,
                                    int16_t dst_x, int16_t dst_y, uint8_t depth, uint8_t format,
                                    uint8_t send_event, uint32_t shmseg, uint32_t offset) {
  const xcb_void_cookie_t r = NEXT(xcb_shm_put_image, "libxcb-shm.so.0")(c, drawable, gc, total_width, total_height,
                                                      src_x, src_y, src_width, src_height, dst_x,
                                                      dst_y, depth, format, send_event, shmseg,
                                                      offset);
  firstPaint(c);
  return r;
}

typedef xcb_void_cookie_t (*xcb_put_image_fn)(xcb_connection_t*, uint8_t, uint32_t, uint32_t,
                                              uint16_t, uint16_t, int16_t, int16_t, uint8_t,
                                              uint8_t, uint32_t, const uint8_t*);
xcb_void_cookie_t xcb_put_image(xcb_connection_t* c, uint8_t format, uint32_t drawable,
                                uint32_t gc, uint16_t width, uint16_t height, int16_t dst_x,
                                int16_t dst_y, uint8_t left_pad, uint8_t depth, uint32_t data_len,
                                const uint8_t* data) {
  const xcb_void_cookie_t r = NEXT(xcb_put_image, "libxcb.so.1")(c, format, drawable, gc, width, height, dst_x,
                                                  dst_y, left_pad, depth, data_len, data);
  firstPaint(c);
  return r;
}

typedef xcb_void_cookie_t (*xcb_copy_area_fn)(xcb_connection_t*, uint32_t, uint32_t, uint32_t,
                                              int16_t, int16_t, int16_t, int16_t, uint16_t,
                                              uint16_t);
xcb_void_cookie_t xcb_copy_area(xcb_connection_t* c, uint32_t src, uint32_t dst, uint32_t gc,
                                int16_t src_x, int16_t src_y, int16_t dst_x, int16_t dst_y,
                                uint16_t width, uint16_t height) {
  const xcb_void_cookie_t r =
      NEXT(xcb_copy_area, "libxcb.so.1")(c, src, dst, gc, src_x, src_y, dst_x, dst_y, width, height);
  firstPaint(c);
  return r;
}
