#include <verglas/composite/CompositeParser.h>

#include <verglas/util/DataBuffer.h>
#include <verglas/util/StringUtils.h>

#include <algorithm>

namespace verglas {

namespace {

const char* const sectionNames[compositeStageCount] = {
    "vertex", "fragment", "geometry", "tesscontrol", "tesseval",
};

bool isHeader(const std::string& line)
{
    return line.size() >= 2 && line[0] == '-' && line[1] == '-';
}

} // namespace

const char* compositeSectionName(CompositeStage stage)
{
    return sectionNames[static_cast<std::size_t>(stage)];
}

bool compositeStageForName(const std::string& normalisedName, CompositeStage& stage)
{
    for (std::size_t i = 0; i < compositeStageCount; ++i) {
        // std::string comparison, so a name with an embedded zero byte (the
        // terminator of a string-built text) never matches.
        if (normalisedName == sectionNames[i]) {
            stage = static_cast<CompositeStage>(i);
            return true;
        }
    }
    return false;
}

CompositeLayout parseComposite(DataBuffer& text)
{
    CompositeLayout layout;
    bool inStage = false;
    CompositeStage current = CompositeStage::vertex;
    CompositeRange range;

    // A body is only stored when it holds at least one line, so an empty
    // section never erases an earlier body of the same stage.
    auto store = [&] {
        if (inStage && !range.isEmpty())
            layout.stages[static_cast<std::size_t>(current)] = range;
    };

    // Lines count from the start of the text, also when reading starts
    // further on.
    int32_t lineNumber = 1;
    if (text.getPos() > 0) {
        const uint8_t* bytes = text.getPtr(0);
        lineNumber += static_cast<int32_t>(std::count(bytes, bytes + text.getPos(), '\n'));
    }

    std::string line;
    while (text.getString(line, '\n')) {
        ++lineNumber;
        if (!isHeader(line)) {
            range.end = text.getPos();
            continue;
        }
        store();
        range.start = range.end = text.getPos();
        range.line = lineNumber;
        inStage = compositeStageForName(toLower(trim(line.substr(2))), current);
    }
    store();
    return layout;
}

CompositeLayout parseComposite(const void* bytes, int32_t length)
{
    DataBuffer text(bytes, length);
    return parseComposite(text);
}

} // namespace verglas
