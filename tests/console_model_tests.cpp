// The console's writing rules over the screen model.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/host/screen_model.h"
#include "platform/host/test_device.h"
#include "test_support.h"

namespace {

TEST(ConsoleWriting, LastCellOfTheScreenDoesNotScroll) {
    conInit();
    conGoto(80, 25);
    conPutChar('X');
    EXPECT_EQ(screenModel.cells[24][79].ch, 'X');
    EXPECT_EQ(conWhereX(), 1);
    EXPECT_EQ(conWhereY(), 25);
    EXPECT_EQ(screenRowText(1).substr(0, 1), " ");
}

}  // namespace
