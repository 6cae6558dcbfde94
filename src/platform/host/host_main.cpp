// Process entry of the host installer.
#include "platform/dos_services.h"
#include "platform/entry.h"

int main(int argc, char** argv) {
    dosExit(runInstaller(argc, argv));
}
