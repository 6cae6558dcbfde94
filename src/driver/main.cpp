// Process entry of the installer program.
#include "driver/program_frame.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
    dosExit(runInstaller(argc, argv));
}
