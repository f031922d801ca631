#include "core/ProgressSeams.h"

namespace {
TProgressSinkFactory gProgressSinkFactory = nullptr;
}

void SetProgressSinkFactory(TProgressSinkFactory factory) { gProgressSinkFactory = factory; }

std::unique_ptr<TProgressSink> OpenProgressSink(const char* title)
{
    return gProgressSinkFactory ? gProgressSinkFactory(title) : nullptr;
}
