/* The reference of the win32 console benchmark: the example dialogue as a
   plain C program writes it, through the C library's standard streams. */
#include <conio.h>
#include <stdio.h>

int main(void) {
    int a[10];
    for (int i = 0; i < 10; ++i) {
        printf("Vvedi %d element :>", i + 1);
        fflush(stdout);
        if (scanf("%d", &a[i]) != 1) return 106;
    }
    printf("Ishodniy massiv:\n");
    for (int i = 0; i < 10; ++i) printf("%d ", a[i]);
    printf("\n");
    for (int i = 0; i < 5; ++i) { int t = a[i]; a[i] = a[9 - i]; a[9 - i] = t; }
    printf("Konechiy massiv:\n");
    for (int i = 0; i < 10; ++i) printf("%d ", a[i]);
    printf("\n");
    fflush(stdout);
    _getch();
    return 0;
}
