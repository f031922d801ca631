/*
 * Keeps one set of question callbacks, both null until a set is installed.
 */
#include "fileformats/open/OpenQuestions.h"

namespace {
TOpenQuestions gOpenQuestions;
}

void SetOpenQuestions(const TOpenQuestions& questions) { gOpenQuestions = questions; }
const TOpenQuestions& OpenQuestions() { return gOpenQuestions; }
