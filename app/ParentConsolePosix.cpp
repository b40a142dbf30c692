/*
 * Answers true for either stream without looking at it.
 */
#include "ParentConsole.h"

namespace quenlix {

bool streamReachesUser(std::FILE*) {
    return true;
}

}  // namespace quenlix
