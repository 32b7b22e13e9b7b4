#include <cstdio>

int main() {
    std::fputs("plumero: the window is not built yet\n", stderr);
    return 1;
}
