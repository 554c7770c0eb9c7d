#pragma once

#include "platform/language/Language.hpp"
#include "support/EnvironmentVariable.hpp"

#include <optional>

namespace TestSupport {

// The messages in `language` ("de", or a list as LANGUAGE takes it: "es:fr"), looked up in the catalogues
// of `folder` (by default the tests' own, from tests/platform/data/language), for the life of the value;
// English again after it. Under en_US.UTF-8, which has no catalogue of ours: glibc honours LANGUAGE in any
// locale but C, and from 2.41 on not in C.UTF-8 either.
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
        EnvironmentVariable locale{"LC_ALL", "en_US.UTF-8"};
    };
    std::optional<Environment> environment_;
};

} // namespace TestSupport
