#pragma once

#include "platform/language/Language.hpp"
#include "support/EnvironmentVariable.hpp"

#include <optional>

namespace TestSupport {

// The messages in `language` ("de", or a list as LANGUAGE takes it: "es:fr"), looked up in the catalogues
// of `folder` (by default the tests' own, from tests/platform/data/language), for the life of the value;
// English again after it. C.UTF-8 is not "C", so glibc honours LANGUAGE in it.
class InLanguage {
public:
    explicit InLanguage(const char* language, const char* folder = TARNWICK_TEST_CATALOGUE_DIR)
        : environment_(std::in_place, language, folder)
    {
        Language::setUp();
    }
    ~InLanguage()
    {
        environment_.reset();
        Language::setUp();
    }
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;

private:
    struct Environment {
        Environment(const char* asked, const char* catalogues)
            : language("LANGUAGE", asked), folder("TARNWICK_LOCALE_DIR", catalogues)
        {
        }
        EnvironmentVariable language;
        EnvironmentVariable folder;
        EnvironmentVariable locale{"LC_ALL", "C.UTF-8"};
    };
    std::optional<Environment> environment_;
};

} // namespace TestSupport
