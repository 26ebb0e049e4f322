/* A client of the driver that makes no VISA choice of its own, as a C program
 * or the Python package is: it loads the libtlorvex it is given, opens a
 * module through it and prints what the VISA binding under it uses. */
#include <dlfcn.h>
#include <stdio.h>

typedef long ViStatus;

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: visa_client_probe LIBTLORVEX\n");
    return 2;
  }
  void* driver = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (driver == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  /* The binding's names are found through the driver, which depends on it. */
  int (*init)(const char*, unsigned short, unsigned short, unsigned int*) =
      (int (*)(const char*, unsigned short, unsigned short, unsigned int*))dlsym(driver, "tlorvex_init");
  const char* (*library)(void) = (const char* (*)(void))dlsym(driver, "visaBindingLibraryPath");
  int (*simulator)(void) = (int (*)(void))dlsym(driver, "visaBindingUsesSimulator");
  const char* (*problem)(void) = (const char* (*)(void))dlsym(driver, "visaBindingProblem");
  if (init == NULL || library == NULL || simulator == NULL || problem == NULL) {
    fprintf(stderr, "an entry point is missing\n");
    return 2;
  }
  unsigned int session = 0;
  const int status = init("VXI0::24::INSTR", 0, 0, &session);
  printf("status=0x%08X\nlibrary=%s\nsimulator=%d\nproblem=%s\n", (unsigned)status, library(),
         simulator(), problem());
  return 0;
}
