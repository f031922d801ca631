// The crystal window as a user reaches it: title, menus and their rules,
// saving, Save Screen, the context menu, the tools, keys and wheel.
#include <gtest/gtest.h>
