/* The floor of reading a description: the file read whole, then every event
 * of libyaml's parser taken and dropped. Nothing is checked or built.
 *   orvex_bench_yaml_floor FILE
 * Prints the number of events; exits 1 when the file cannot be read or parsed. */
#include <stdio.h>
#include <stdlib.h>
#include <yaml.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: orvex_bench_yaml_floor FILE\n");
    return 2;
  }
  FILE* in = fopen(argv[1], "rb");
  if (in == NULL) return 1;
  size_t size = 0, capacity = 1 << 16;
  unsigned char* text = malloc(capacity);
  for (size_t n; text != NULL && (n = fread(text + size, 1, capacity - size, in)) > 0;) {
    size += n;
    if (size == capacity) text = realloc(text, capacity *= 2);
  }
  fclose(in);
  if (text == NULL) return 1;
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, text, size);
  long events = 0;
  int done = 0, ok = 1;
  while (!done) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) {
      ok = 0;
      break;
    }
    done = event.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
    ++events;
  }
  yaml_parser_delete(&parser);
  free(text);
  printf("%ld\n", events);
  return ok ? 0 : 1;
}
