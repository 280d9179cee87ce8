// The reporter's own lines (repeat counts, rate-limit drops, groups) fed
// straight through receive(), with a clock the test moves. The same
// behaviour on the real driver is in tests/gl/debug.
#include <verglas/debug/DebugMessage.h>
#include <verglas/debug/DebugReporter.h>

#include <gtest/gtest.h>

#include "MemoryStream.h"

#include <chrono>
#include <optional>
#include <string>

using namespace verglas;

namespace {

using Time = std::chrono::steady_clock::time_point;

// Builds the expected block with the library's own formatter, so these tests check only what the
// reporter adds, leaves out or reorders. Source, type and severity must stay the same as those
// that send() uses by default.
std::string block(GLuint id, const std::string& text)
{
    return formatDebugMessage({GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, id, GL_DEBUG_SEVERITY_LOW, text});
}

// The order of the members matters: the reporter is declared last and therefore destroyed first,
// while the stream it writes its pending counts to and the time its clock reads still exist.
class ReporterLines : public ::testing::Test {
protected:
    void send(GLuint id, const char* text, GLenum type = GL_DEBUG_TYPE_OTHER)
    {
        reporter->receive(GL_DEBUG_SOURCE_APPLICATION, type, id, GL_DEBUG_SEVERITY_LOW, text);
    }
    // Sets the clock to read the fixture's time at each call, so a test moves time by changing
    // that member. The options come by value, so the caller's copy can be altered and used again.
    // emplace destroys a former reporter before it builds the new one, and both write to the same
    // stream.
    void make(DebugReporter::Options o)
    {
        o.clock = [this] { return now; };
        reporter.emplace(std::move(o), stream.file);
    }

    MemoryStream stream;
    Time now{};
    // Optional, so that each test can choose its options first and can end the reporter early to
    // see what its destructor prints.
    std::optional<DebugReporter> reporter;
};

// A repeat is held back and only counted. Of five equal messages one is printed and four are
// counted, and the count line appears when "other" arrives, before that message's block.
TEST_F(ReporterLines, RepeatsAreCountedUntilAnotherMessageComes)
{
    DebugReporter::Options o;
    o.foldRepeats = true;
    make(o);
    for (int i = 0; i < 5; ++i)
        send(1, "same");
    send(1, "other");
    send(1, "same"); // not a repeat: "other" came between
    send(1, "same");
    // Prints the pending count and forgets the message, so the equal one that follows gets a block
    // instead of a count.
    reporter->flush();
    send(1, "same"); // after a flush a message counts as new
    EXPECT_EQ(stream.text(), block(1, "same") + "(the previous message repeated 4 more times)\n" + block(1, "other") +
                                 block(1, "same") + "(the previous message repeated 1 more time)\n" +
                                 block(1, "same"));
}

TEST_F(ReporterLines, PendingRepeatsArePrintedAtDestruction)
{
    DebugReporter::Options o;
    o.foldRepeats = true;
    make(o);
    send(3, "x");
    send(3, "x");
    send(3, "x");
    // Destroying the reporter must print the two repeats still pending, as no later message or
    // flush does it here.
    reporter.reset();
    EXPECT_EQ(stream.text(), block(3, "x") + "(the previous message repeated 2 more times)\n");
}

// No message equals the one directly before it, so none may be folded.
TEST_F(ReporterLines, EveryFieldTakesPartInTheComparison)
{
    DebugReporter::Options o;
    o.foldRepeats = true;
    make(o);
    const GLenum a = GL_DEBUG_SOURCE_APPLICATION, t = GL_DEBUG_TYPE_OTHER, l = GL_DEBUG_SEVERITY_LOW;
    reporter->receive(a, t, 1, l, "m");
    reporter->receive(GL_DEBUG_SOURCE_THIRD_PARTY, t, 1, l, "m");
    reporter->receive(a, GL_DEBUG_TYPE_PORTABILITY, 1, l, "m");
    reporter->receive(a, t, 2, l, "m");
    reporter->receive(a, t, 1, GL_DEBUG_SEVERITY_HIGH, "m");
    reporter->receive(a, t, 1, l, "m2");
    EXPECT_EQ(stream.text().find("repeated"), std::string::npos) << stream.text();
}

// The budget is two per id and second. Of the first five messages, 0 and 1 are printed and three
// are dropped.
TEST_F(ReporterLines, RateLimitCountsWhatItDropsPerIdAndSecond)
{
    DebugReporter::Options o;
    o.maxPerSecond = 2;
    make(o);
    for (int i = 0; i < 5; ++i)
        send(7, ("seven " + std::to_string(i)).c_str());
    send(8, "eight"); // another id has its own budget
    // Still inside the second that began with the first message, so this one raises the dropped
    // count to 4.
    now += std::chrono::milliseconds(999);
    send(7, "still the same second");
    // Now exactly 1000 ms have passed and a new second begins. The count of the old one is printed
    // before the new message.
    now += std::chrono::milliseconds(1);
    send(7, "next second");
    // "next second" has used one of the two places, so the first of these three is printed and two
    // are dropped; the flush reports them.
    for (int i = 0; i < 3; ++i)
        send(7, "dropped at the flush");
    reporter->flush();
    EXPECT_EQ(stream.text(), block(7, "seven 0") + block(7, "seven 1") + block(8, "eight") +
                                 "(4 messages of id 7 dropped by the rate limit of 2 per second)\n" +
                                 block(7, "next second") + block(7, "dropped at the flush") +
                                 "(2 messages of id 7 dropped by the rate limit of 2 per second)\n");
}

// A repeat line follows the block of the message it counts: a message the
// rate limit dropped is not "the previous message", nor are its repeats.
TEST_F(ReporterLines, FoldingAndTheRateLimitBlameOnlyThePrintedMessage)
{
    // "A" uses up the budget of one, so all three "B" are dropped. They count as dropped and not
    // as repeats, because a repeat line would stand below the block of "A" and seem to speak of
    // it.
    DebugReporter::Options o;
    o.foldRepeats = true;
    o.maxPerSecond = 1;
    make(o);
    send(1, "A");
    send(1, "B");
    send(1, "B");
    send(1, "B");
    reporter->flush();
    EXPECT_EQ(stream.text(), block(1, "A") + "(3 messages of id 1 dropped by the rate limit of 1 per second)\n");

    // In the next second B is printed, and its repeats folded after it.
    now += std::chrono::seconds(1);
    // The first "B" is printed and takes the whole budget. The second is folded as its repeat and
    // not counted as dropped.
    send(1, "B");
    send(1, "B");
    reporter->flush();
    EXPECT_EQ(stream.text(), block(1, "A") + "(3 messages of id 1 dropped by the rate limit of 1 per second)\n" +
                                 block(1, "B") + "(the previous message repeated 1 more time)\n");
}

// Pushes and pops change a stack that is printed after each block, outermost group first. With the
// stack empty the extra line is left out.
TEST_F(ReporterLines, GroupsAreShownOutermostFirstAndTheirMessagesNotPrinted)
{
    DebugReporter::Options o;
    o.showGroups = true;
    make(o);
    send(0, "frame", GL_DEBUG_TYPE_PUSH_GROUP);
    send(0, "shadows", GL_DEBUG_TYPE_PUSH_GROUP);
    send(5, "inner");
    EXPECT_EQ(reporter->groups(), (std::vector<std::string>{"frame", "shadows"}));
    send(0, "shadows", GL_DEBUG_TYPE_POP_GROUP);
    send(6, "outer");
    send(0, "frame", GL_DEBUG_TYPE_POP_GROUP);
    // A pop without a matching push must neither print anything nor disturb the messages after it.
    send(0, "unbalanced", GL_DEBUG_TYPE_POP_GROUP);
    send(7, "none");
    EXPECT_EQ(stream.text(), block(5, "inner") + "\tGroups: frame > shadows\n" + block(6, "outer") +
                                 "\tGroups: frame\n" + block(7, "none"));
}

// The counterpart of block() for the line format, with the same fixed source, type and severity.
std::string line(GLuint id, const std::string& text)
{
    return formatDebugLine({GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, id, GL_DEBUG_SEVERITY_LOW, text});
}

// The line format: group pushes and pops are not printed unless asked for,
// the open groups end the line, and the count lines are the block format's.
TEST_F(ReporterLines, TheLineFormatLeavesGroupMessagesOutUnlessAsked)
{
    // Three reporters run in turn on one stream. The first has neither group option set, so its
    // push and pop leave no trace, whereas a marker is an ordinary message and is printed.
    DebugReporter::Options o;
    o.format = DebugReporter::Format::line;
    o.foldRepeats = true;
    make(o);
    send(0, "frame", GL_DEBUG_TYPE_PUSH_GROUP);
    send(1, "in frame");
    send(1, "in frame");
    send(0, "frame", GL_DEBUG_TYPE_POP_GROUP);
    send(2, "marked", GL_DEBUG_TYPE_MARKER);
    reporter->flush();
    EXPECT_EQ(stream.text(), line(1, "in frame") + "(the previous message repeated 1 more time)\n" +
                                 "GL marker [application] #2 low: marked\n");

    o.showGroups = true;
    make(o);
    // The stream still holds the first reporter's text. The size is taken after make(), so
    // whatever the old reporter writes on being destroyed lies before this mark.
    std::size_t from = stream.text().size();
    send(0, "frame", GL_DEBUG_TYPE_PUSH_GROUP);
    send(0, "shadows", GL_DEBUG_TYPE_PUSH_GROUP);
    send(3, "inner");
    send(0, "shadows", GL_DEBUG_TYPE_POP_GROUP);
    send(0, "frame", GL_DEBUG_TYPE_POP_GROUP);
    send(4, "none");
    EXPECT_EQ(stream.text().substr(from),
              "GL other [application] #3 low: inner (groups: frame > shadows)\n" + line(4, "none"));

    // With printing on and showing off, the push and the pop are lines of their own and carry no
    // list of groups.
    o.showGroups = false;
    o.printGroupMessages = true;
    make(o);
    from = stream.text().size();
    send(0, "frame", GL_DEBUG_TYPE_PUSH_GROUP);
    send(0, "frame", GL_DEBUG_TYPE_POP_GROUP);
    EXPECT_EQ(stream.text().substr(from),
              "GL push group [application] #0 low: frame\nGL pop group [application] #0 low: frame\n");
}

} // namespace
