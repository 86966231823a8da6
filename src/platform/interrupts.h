#pragma once

namespace marvolin {

// From now on an interrupt, quit, hang-up or termination signal first
// removes the temporary files of the run (atomicFile) and puts the terminal
// back (hiddenInput), then ends the process as the signal would have. A
// signal that the process was started with ignored stays ignored.
void cleanUpOnInterrupt();

}  // namespace marvolin
