# Writes the translation template: every message marked in the sources (i18n, i18np, i18nc, i18n_noop),
# then the launcher entry's texts and the AppStream data's.
#   cmake -D XGETTEXT=... -D SOURCE_DIR=... -D BINARY_DIR=... -D METAINFO=<file under BINARY_DIR>
#         -D VERSION=... -D OUTPUT=... -P Template.cmake
set(common --from-code=UTF-8 "--package-name=Tarnwick Pair" --package-version=${VERSION}
    "--copyright-holder=The Tarnwick Pair developers" --add-comments=TRANSLATORS:
    # File names without lines: the template then changes only when a message does.
    --add-location=file --force-po --output=${OUTPUT})

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.hpp)
list(SORT sources)
# The messages are never printf formats ({name} is ours), so a '%' in one asks nothing of translators.
execute_process(COMMAND ${XGETTEXT} ${common} --language=C++
    --keyword=i18n --keyword=i18np:1,2 --keyword=i18nc:1c,2 --keyword=i18n_noop
    --flag=i18n:1:no-c-format --flag=i18np:1:no-c-format --flag=i18np:2:no-c-format
    --flag=i18nc:2:no-c-format --flag=i18n_noop:1:no-c-format
    ${sources}
  WORKING_DIRECTORY ${SOURCE_DIR} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${XGETTEXT} ${common} --join-existing --language=Desktop
    src/ui/resources/tarnwick-pair.desktop.in
  WORKING_DIRECTORY ${SOURCE_DIR} COMMAND_ERROR_IS_FATAL ANY)
# The AppStream data as CMake configured it; xgettext finds its rules (metainfo.its) by the file's name.
execute_process(COMMAND ${XGETTEXT} ${common} --join-existing ${METAINFO}
  WORKING_DIRECTORY ${BINARY_DIR} COMMAND_ERROR_IS_FATAL ANY)
