// Prints the folder this program finds the catalogues in, for the tests that copy it where programs lie.
#include "platform/language/Language.hpp"

#include <iostream>

int main() { std::cout << Language::catalogueFolder() << "\n"; }
