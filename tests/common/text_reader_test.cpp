#include "common/text_reader.h"

#include <gtest/gtest.h>

TEST(TextReader, Placeholder) { SUCCEED(); }
