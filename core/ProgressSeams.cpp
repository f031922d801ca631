/*
 * Keeps one replaceable factory pointer for each kind of display and opens displays through it.
 * Until a factory is set, the opener returns null, so callers must test the result.
 */
#include "core/ProgressSeams.h"

namespace {
TProgressSinkFactory gProgressSinkFactory = nullptr;
TTimeBarFactory gTimeBarFactory = nullptr;
}

void SetProgressSinkFactory(TProgressSinkFactory factory) { gProgressSinkFactory = factory; }

std::unique_ptr<TProgressSink> OpenProgressSink(const char* title)
{
    return gProgressSinkFactory ? gProgressSinkFactory(title) : nullptr;
}

void SetTimeBarFactory(TTimeBarFactory factory) { gTimeBarFactory = factory; }

std::unique_ptr<TProgressSink> OpenTimeBar(const char* message)
{
    return gTimeBarFactory ? gTimeBarFactory(message) : nullptr;
}
