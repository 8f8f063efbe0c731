// The sample slot between the loader and the audio thread: a reader always
// gets the buffer published last, and dropping a reference on the audio
// thread never frees a buffer; the writer's side does, once nothing holds it.
#include <gtest/gtest.h>

#include <memory>

#include "library/sample_slot.hpp"

namespace {

using zell::SampleBuf;
using zell::SamplePtr;
using zell::SampleSlot;

SamplePtr buffer(float value) {
    auto b = std::make_shared<SampleBuf>();
    b->data.assign(4, value);
    return b;
}

TEST(SampleSlot, ALoadTakesTheBufferPublishedLast) {
    SampleSlot slot;
    EXPECT_EQ(slot.load(), nullptr);
    for (const float value : {1.0f, 2.0f, 3.0f}) {
        slot.publish(buffer(value));
        const SamplePtr taken = slot.load();
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken->data[0], value);
    }
}

TEST(SampleSlot, AReaderDroppingTheLastVoiceReferenceDoesNotFreeTheBuffer) {
    SampleSlot slot;
    slot.publish(buffer(1.0f));
    SamplePtr voice = slot.load();
    const std::weak_ptr<const SampleBuf> first = voice;
    // Two newer buffers push the first out of both cells.
    slot.publish(buffer(2.0f));
    slot.publish(buffer(3.0f));
    voice = slot.load();  // the voice lets go of the first buffer
    EXPECT_FALSE(first.expired()) << "freed by the reader";
    slot.releaseUnused();  // the loader's side
    EXPECT_TRUE(first.expired()) << "never freed";
}

TEST(SampleSlot, BuffersStillHeldOrStillInACellAreKept) {
    SampleSlot slot;
    slot.publish(buffer(1.0f));
    const SamplePtr held = slot.load();
    slot.publish(buffer(2.0f));
    const std::weak_ptr<const SampleBuf> second = slot.load();
    slot.publish(buffer(3.0f));
    slot.releaseUnused();
    EXPECT_EQ(held->data[0], 1.0f);  // a voice still plays it
    EXPECT_FALSE(second.expired());  // the cell published before the current one
    EXPECT_EQ(slot.load()->data[0], 3.0f);
}

}  // namespace
