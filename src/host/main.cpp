/*
 * Hands the command line, without the program's own name, to BrowserHost::run and exits with its
 * status.
 */
#include "BrowserHost.h"

int main(int argc, char** argv) {
    return BrowserHost::run(std::vector<std::string>(argv + 1, argv + argc));
}
