/* The reference of the start-up benchmark: a plain C program, dynamically
   linked, that prints the first prompt and reads a line. */
#include <stdio.h>

int main(void) {
    char line[256];
    fputs("Vvedi 1 element :>", stdout);
    fflush(stdout);
    return fgets(line, sizeof line, stdin) == NULL;
}
