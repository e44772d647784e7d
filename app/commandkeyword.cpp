// The registry of the command-line keywords.
#include "commandkeyword.h"

namespace {

// Reached through a function so that it exists before the first keyword, whichever unit builds it.
std::vector<const CommandKeyword *> &registry() {
    static std::vector<const CommandKeyword *> keywords;
    return keywords;
}

} // namespace

CommandKeyword::CommandKeyword(const char *name)
    : m_name(QString::fromUtf8(name)), m_id(static_cast<int>(registry().size())) {
    registry().push_back(this);
}

const std::vector<const CommandKeyword *> &commandKeywordRegistry() { return registry(); }
