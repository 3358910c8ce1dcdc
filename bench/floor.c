/* The floor for start-up: a static program that puts a screen on the
 * terminal in one write() and waits for a key, nothing else. The screen's
 * bytes come from the file named by the first argument. */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

static char screen[65536];

static void wait_for_key(void) {
    char key;
    while (read(0, &key, 1) < 0) {
    }
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0) return 2;
    ssize_t n = read(fd, screen, sizeof screen);
    close(fd);
    if (n < 0) return 2;
    struct termios saved, raw;
    int tty = tcgetattr(0, &saved) == 0;
    if (tty) {
        raw = saved;
        cfmakeraw(&raw);
        tcsetattr(0, TCSANOW, &raw);
    }
    if (write(1, screen, (size_t)n) < 0) return 1;
    wait_for_key();
    if (tty) tcsetattr(0, TCSANOW, &saved);
    return 0;
}
