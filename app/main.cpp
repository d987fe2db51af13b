// SPDX-License-Identifier: MIT
// The composition root: it hands the host what the higher layers build.
#include "host/host_app.h"

int main(int argc, char** argv) {
    brimbell::HostOptions options;
    return brimbell::runHost(argc, argv, std::move(options));
}
