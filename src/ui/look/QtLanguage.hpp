#pragma once

// Once the QApplication exists: Qt's own texts (standard buttons, the context menu of text fields) in the
// language of the app's messages, laid out in the direction that language is written in; and numbers
// read and written the C way again, since QApplication takes every locale category from the environment.
// Called again, it follows the language the environment names then.
void followUsersLanguage();
