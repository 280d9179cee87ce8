/*
 * Checks the owning wrappers BufferObject and VertexArrayObject against a real GL context,
 * comparing what the objects report with what the GL answers to direct queries. A buffer object
 * remembers the target it was last bound to, and its data calls and unbind act on that target, not
 * on its own name; several tests turn on this difference. The attribute tests share a fixture that
 * keeps a vertex array and a buffer bound, since an attribute's description is stored in the first
 * and refers to the second. The context outlives a single test, so provoked errors are read on the
 * spot, before GlTest::TearDown would report them.
 */
#include "GlHarness.h"

#include <verglas/buffers/BufferObject.h>
#include <verglas/buffers/VertexArrayObject.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <type_traits>
#include <utility>

using namespace verglas;

namespace {

static_assert(!std::is_copy_constructible_v<BufferObject> && !std::is_copy_assignable_v<BufferObject>,
              "a copy would delete the same name twice");
static_assert(!std::is_copy_constructible_v<VertexArrayObject> && !std::is_copy_assignable_v<VertexArrayObject>,
              "a copy would delete the same name twice");

// Works for any single-integer binding query, the vertex array binding included. A query the GL
// refuses leaves the -1 in place, which matches neither a name nor the 0 of an empty binding.
GLint boundBuffer(GLenum bindingQuery)
{
    GLint name = -1;
    glGetIntegerv(bindingQuery, &name);
    return name;
}

// Consecutive values make a wrong offset visible: pattern(0) holds 0 to 63, so a byte equals its
// own position, and pattern(100) holds 100 to 163.
std::array<uint8_t, 64> pattern(uint8_t first)
{
    std::array<uint8_t, 64> bytes{};
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

using BufferObjectTest = GlTest;

TEST_F(BufferObjectTest, CreateReportsTheGeneratedNameAndBindMakesItABuffer)
{
    BufferObject buffer;
    EXPECT_EQ(buffer.getId(), 0u);
    EXPECT_FALSE(buffer.isOk());

    ASSERT_TRUE(buffer.create());
    EXPECT_TRUE(buffer.isOk());
    EXPECT_NE(buffer.getId(), 0u);
    // A generated name is not yet a buffer: that is why create does not ask.
    EXPECT_EQ(glIsBuffer(buffer.getId()), GL_FALSE);

    buffer.bind(GL_ARRAY_BUFFER);
    EXPECT_EQ(buffer.getTarget(), static_cast<GLenum>(GL_ARRAY_BUFFER));
    EXPECT_EQ(glIsBuffer(buffer.getId()), GL_TRUE);
    EXPECT_EQ(boundBuffer(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer.getId()));

    buffer.unbind();
    EXPECT_EQ(boundBuffer(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(buffer.getTarget(), static_cast<GLenum>(GL_ARRAY_BUFFER)) << "unbind keeps the target";
}

TEST_F(BufferObjectTest, DataGoesInAndComesBackOut)
{
    BufferObject buffer;
    ASSERT_TRUE(buffer.create());
    buffer.bind(GL_ARRAY_BUFFER);

    const auto initial = pattern(0);
    buffer.setData(static_cast<GLsizeiptr>(initial.size()), initial.data(), GL_DYNAMIC_DRAW);
    std::array<uint8_t, 64> back{};
    buffer.getSubData(0, static_cast<GLsizeiptr>(back.size()), back.data());
    EXPECT_EQ(back, initial);

    // A sub-range replaced, the rest kept.
    const std::array<uint8_t, 4> patch{0xAA, 0xBB, 0xCC, 0xDD};
    // Overwrites bytes 10 to 13. The window read back covers 8 to 15, two untouched bytes on
    // either side, so an offset or length that is off by one shows.
    buffer.setSubData(10, 4, patch.data());
    std::array<uint8_t, 8> window{};
    buffer.getSubData(8, 8, window.data());
    EXPECT_EQ(window, (std::array<uint8_t, 8>{8, 9, 0xAA, 0xBB, 0xCC, 0xDD, 14, 15}));

    // Through a mapping.
    auto* mapped = static_cast<uint8_t*>(buffer.map(GL_READ_WRITE));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped[10], 0xAA);
    mapped[63] = 0x5A;
    // The unmap has to come before the read below: the GL refuses glGetBufferSubData on a buffer
    // that is still mapped this way.
    EXPECT_TRUE(buffer.unmap());
    uint8_t last = 0;
    buffer.getSubData(63, 1, &last);
    EXPECT_EQ(last, 0x5A);

    // Null data only sizes the store.
    buffer.setData(16, nullptr, GL_STATIC_DRAW);
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 16);
    buffer.unbind();
}

TEST_F(BufferObjectTest, DataCallsActOnWhatIsBoundToTheStoredTarget)
{
    BufferObject first;
    BufferObject second;
    ASSERT_TRUE(first.create());
    ASSERT_TRUE(second.create());
    first.bind(GL_ARRAY_BUFFER);
    // The later bind wins the GL's binding point, while first still has GL_ARRAY_BUFFER stored as
    // its target.
    second.bind(GL_ARRAY_BUFFER);

    // first does not bind itself again: its data lands in second.
    const auto bytes = pattern(100);
    first.setData(static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    GLint size = -1;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 64) << "second received the data";
    // Bound with the raw call because the size query, too, answers for whatever is bound to the
    // target. A buffer that never received data has size 0.
    glBindBuffer(GL_ARRAY_BUFFER, first.getId());
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 0) << "first's own store is untouched";
    first.unbind();
    EXPECT_EQ(boundBuffer(GL_ARRAY_BUFFER_BINDING), 0) << "unbind clears the target's binding, whoever holds it";
}

TEST_F(BufferObjectTest, UnbindOfANeverBoundBufferPassesTargetZero)
{
    BufferObject buffer;
    buffer.unbind();
    EXPECT_GL_ERROR(GL_INVALID_ENUM);

    ASSERT_TRUE(buffer.create());
    // Still target 0: create supplies a name but no target, so the outcome is the same as before
    // it.
    buffer.unbind();
    EXPECT_GL_ERROR(GL_INVALID_ENUM);
}

TEST_F(BufferObjectTest, DestroyDeletesTheNameAndForgetsTheTarget)
{
    BufferObject buffer;
    ASSERT_TRUE(buffer.create());
    buffer.bind(GL_ELEMENT_ARRAY_BUFFER);
    // Kept aside because destroy resets getId to 0, and the deleted name is needed for the
    // glIsBuffer check afterwards.
    const GLuint name = buffer.getId();
    ASSERT_EQ(glIsBuffer(name), GL_TRUE);

    buffer.destroy();
    EXPECT_EQ(glIsBuffer(name), GL_FALSE);
    EXPECT_EQ(buffer.getId(), 0u);
    EXPECT_EQ(buffer.getTarget(), 0u);
    EXPECT_FALSE(buffer.isOk());

    // The check below expects exactly one error, so an additional one raised here would fail it.
    buffer.destroy(); // a second destroy does nothing
    // Target 0 again: unbind behaves as on a fresh object.
    buffer.unbind();
    EXPECT_GL_ERROR(GL_INVALID_ENUM);
}

TEST_F(BufferObjectTest, CreateOnAnObjectThatHoldsANameTakesANewOne)
{
    BufferObject buffer;
    ASSERT_TRUE(buffer.create());
    buffer.bind(GL_ARRAY_BUFFER);
    const GLuint old = buffer.getId();
    ASSERT_TRUE(buffer.create());
    // The old buffer was not deleted, so the GL cannot hand out its name again and the two must
    // differ.
    EXPECT_NE(buffer.getId(), old);
    EXPECT_EQ(glIsBuffer(old), GL_TRUE) << "the older buffer stays alive, without an owner";
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The object has forgotten this name, so the test must delete it itself.
    glDeleteBuffers(1, &old);
}

TEST_F(BufferObjectTest, BindBaseAndBindRangeStoreTheirTarget)
{
    BufferObject buffer;
    ASSERT_TRUE(buffer.create());
    buffer.bind(GL_UNIFORM_BUFFER);
    buffer.setData(1024, nullptr, GL_DYNAMIC_DRAW);
    // Moves the stored target away from GL_UNIFORM_BUFFER, so the getTarget check after bindBase
    // cannot pass on a leftover value. The same step precedes both bindRange calls.
    buffer.bind(GL_ARRAY_BUFFER);

    buffer.bindBase(GL_UNIFORM_BUFFER, 2);
    EXPECT_EQ(buffer.getTarget(), static_cast<GLenum>(GL_UNIFORM_BUFFER));
    GLint indexed = -1;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 2, &indexed);
    EXPECT_EQ(indexed, static_cast<GLint>(buffer.getId()));

    GLint alignment = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    // Offset 1 further down is misaligned only if the required alignment is greater than 1.
    ASSERT_GT(alignment, 1);
    buffer.bind(GL_ARRAY_BUFFER);
    buffer.bindRange(GL_UNIFORM_BUFFER, 3, alignment, 64);
    EXPECT_EQ(buffer.getTarget(), static_cast<GLenum>(GL_UNIFORM_BUFFER));
    GLint64 start = -1;
    GLint64 size = -1;
    glGetInteger64i_v(GL_UNIFORM_BUFFER_START, 3, &start);
    glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, 3, &size);
    EXPECT_EQ(start, alignment);
    EXPECT_EQ(size, 64);

    // A misaligned offset: the GL refuses, the target is stored anyway.
    buffer.bind(GL_ARRAY_BUFFER);
    buffer.bindRange(GL_UNIFORM_BUFFER, 4, 1, 64);
    EXPECT_GL_ERROR(GL_INVALID_VALUE);
    EXPECT_EQ(buffer.getTarget(), static_cast<GLenum>(GL_UNIFORM_BUFFER));

    buffer.unbind(); // the generic uniform-buffer binding, left by bindBase/bindRange
    // Indexed binding points are separate from the generic one and need their own reset. Index 4
    // needs none, as its bindRange was refused.
    glBindBufferBase(GL_UNIFORM_BUFFER, 2, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 3, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

TEST_F(BufferObjectTest, MovingHandsTheNameOver)
{
    BufferObject source;
    ASSERT_TRUE(source.create());
    source.bind(GL_ARRAY_BUFFER);
    const GLuint name = source.getId();

    BufferObject moved(std::move(source));
    EXPECT_EQ(moved.getId(), name);
    EXPECT_EQ(moved.getTarget(), static_cast<GLenum>(GL_ARRAY_BUFFER));
    EXPECT_TRUE(moved.isOk());
    EXPECT_EQ(source.getId(), 0u); // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(source.getTarget(), 0u);
    EXPECT_FALSE(source.isOk());

    BufferObject other;
    ASSERT_TRUE(other.create());
    other.bind(GL_ARRAY_BUFFER);
    const GLuint otherName = other.getId();
    // Three names are in play: other gives up and deletes otherName, then takes over name, which
    // must survive the transfer.
    other = std::move(moved);
    EXPECT_EQ(glIsBuffer(otherName), GL_FALSE) << "assignment deletes what the target held";
    EXPECT_EQ(other.getId(), name);
    EXPECT_EQ(glIsBuffer(name), GL_TRUE);
    other.destroy();
    EXPECT_EQ(glIsBuffer(name), GL_FALSE);
}

// Vertex attributes need a bound vertex array on a core-profile context.
class VertexAttributeTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // A skip or fatal failure inside GlTest::SetUp returns only from that function, so it has
        // to be checked here before the GL is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        vertexArray.create();
        vertexArray.bind();
        ASSERT_TRUE(buffer.create());
        buffer.bind(GL_ARRAY_BUFFER);
        buffer.setData(72, nullptr, GL_STATIC_DRAW);
    }

    void TearDown() override
    {
        // Unbinding comes before the base class's check, so an error it raises is still reported
        // for this test.
        buffer.unbind();
        vertexArray.unbind();
        GlTest::TearDown();
    }

    // Reads from the vertex array bound at the time of the call, so the same index can give
    // different answers after another bind.
    GLint attrib(GLuint index, GLenum pname)
    {
        GLint value = -1;
        glGetVertexAttribiv(index, pname, &value);
        return value;
    }

    VertexArrayObject vertexArray;
    BufferObject buffer;
};

TEST_F(VertexAttributeTest, SetAttrPtrDescribesAndEnablesTheAttribute)
{
    // Attribute 2: three normalized unsigned bytes, 24 bytes from one vertex to the next, starting
    // at byte 12. The function is static and takes no buffer; the GL records the one bound to
    // GL_ARRAY_BUFFER, here the fixture's.
    BufferObject::setAttrPtr(2, 3, 24, 12, GL_UNSIGNED_BYTE, true);
    EXPECT_EQ(attrib(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
    EXPECT_EQ(attrib(2, GL_VERTEX_ATTRIB_ARRAY_SIZE), 3);
    EXPECT_EQ(attrib(2, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 24);
    EXPECT_EQ(attrib(2, GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_UNSIGNED_BYTE);
    EXPECT_EQ(attrib(2, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_TRUE);
    EXPECT_EQ(attrib(2, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer.getId()));
    void* offset = nullptr;
    // With a buffer bound, the attribute's pointer is really a byte offset, so it comes back as a
    // pointer whose numeric value is 12.
    glGetVertexAttribPointerv(2, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(offset), 12u);

    // The same static function called through an object. The different size and normalized flag
    // show that the arguments are passed on, not fixed.
    buffer.setAttrPtr(0, 2, 8, 0, GL_FLOAT, false);
    EXPECT_EQ(attrib(0, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_FALSE);
    EXPECT_EQ(attrib(0, GL_VERTEX_ATTRIB_ARRAY_SIZE), 2);
}

TEST_F(VertexAttributeTest, TheDescriptionLivesInTheBoundVertexArray)
{
    BufferObject::setAttrPtr(1, 3, 24, 0, GL_FLOAT, false);
    VertexArrayObject other;
    other.create();
    other.bind();
    // A new vertex array starts with its attributes disabled, so the enable made above must not be
    // visible here.
    EXPECT_EQ(attrib(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE);
    vertexArray.bind();
    EXPECT_EQ(attrib(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
}

using VertexArrayObjectTest = GlTest;

TEST_F(VertexArrayObjectTest, CreateBindUnbindDestroy)
{
    VertexArrayObject vertexArray;
    EXPECT_EQ(vertexArray.getId(), 0u);
    vertexArray.create();
    const GLuint name = vertexArray.getId();
    ASSERT_NE(name, 0u);

    vertexArray.bind();
    EXPECT_EQ(boundBuffer(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(name));
    EXPECT_EQ(glIsVertexArray(name), GL_TRUE);
    vertexArray.unbind();
    EXPECT_EQ(boundBuffer(GL_VERTEX_ARRAY_BINDING), 0);

    vertexArray.destroy();
    EXPECT_EQ(glIsVertexArray(name), GL_FALSE);
    EXPECT_EQ(vertexArray.getId(), 0u);
    // A repeated destroy must be harmless; a GL error from it would fail the test in
    // GlTest::TearDown.
    vertexArray.destroy();
}

TEST_F(VertexArrayObjectTest, MovingHandsTheNameOver)
{
    VertexArrayObject source;
    source.create();
    // Binding once turns the generated name into a real vertex array. Without it glIsVertexArray
    // would answer false from the start, and the last check would pass even if nothing had been
    // deleted.
    source.bind();
    source.unbind();
    const GLuint name = source.getId();
    {
        VertexArrayObject moved(std::move(source));
        EXPECT_EQ(moved.getId(), name);
        EXPECT_EQ(source.getId(), 0u); // NOLINT(bugprone-use-after-move)
    }
    EXPECT_EQ(glIsVertexArray(name), GL_FALSE) << "the new owner's destructor deleted it";
}

TEST_F(BufferObjectTest, IsSupportedOnThisGl)
{
    // Buffer objects are core since GL 1.5.
    EXPECT_TRUE(BufferObject::isSupported());
}

} // namespace
