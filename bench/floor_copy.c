/* The floor of a deletion that keeps a large file, and of its restore: the
 * same bytes copied through a buffer into one new file, that file and its
 * folder flushed, and the original cut to zero bytes and flushed. What a
 * step that keeps a copy of what it destroys cannot do with less.
 *
 *   floor_copy SOURCE COPY
 */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* As large as the program's own buffer, so that both make as many calls. */
#define BUFFER (1 << 20)

static int fail(const char* what) {
  perror(what);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: floor_copy SOURCE COPY\n");
    return 2;
  }
  static char buffer[BUFFER];
  int in = open(argv[1], O_RDWR);
  if (in < 0) return fail(argv[1]);
  int out = open(argv[2], O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (out < 0) return fail(argv[2]);
  for (;;) {
    ssize_t got = read(in, buffer, BUFFER);
    if (got < 0) return fail("read");
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      ssize_t n = write(out, buffer + done, (size_t)(got - done));
      if (n < 0) return fail("write");
      done += n;
    }
  }
  if (fsync(out) != 0 || close(out) != 0) return fail("flush the copy");
  char* copy = strdup(argv[2]);
  int folder = open(dirname(copy), O_RDONLY | O_DIRECTORY);
  if (folder < 0 || fsync(folder) != 0) return fail("flush the folder");
  close(folder);
  free(copy);
  if (ftruncate(in, 0) != 0 || fsync(in) != 0) return fail("cut the source");
  return close(in) != 0;
}
