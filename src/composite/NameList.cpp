#include <verglas/composite/NameList.h>

namespace verglas {

NameList::NameList(const char* list) : text(list != nullptr ? list : "")
{
    static const char delimiters[] = " ,;";
    std::size_t pos = text.find_first_not_of(delimiters);
    while (pos != std::string::npos) {
        names.push_back(text.c_str() + pos);
        const std::size_t end = text.find_first_of(delimiters, pos);
        if (end == std::string::npos)
            break;
        // Writing a byte in place never moves the string's storage.
        text[end] = '\0';
        pos = text.find_first_not_of(delimiters, end + 1);
    }
}

} // namespace verglas
