#pragma once
// The host program as a whole: parses the command line, builds what the
// main interface description would (one delegate, one main window), runs the
// launch sequence and then the event loop.

namespace host {

int run(int argc, char** argv);

}  // namespace host
