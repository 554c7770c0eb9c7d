# What the catalogues (po/CMakeLists.txt), the launcher entry and the AppStream data share: the gettext
# tools, the languages of po/LINGUAS and tarnwick_translate(). Included before the sources, since the app
# builds its translated launcher entry in.
find_program(XGETTEXT xgettext REQUIRED)
find_program(MSGFMT msgfmt REQUIRED)
find_program(MSGMERGE msgmerge REQUIRED)
find_program(MSGINIT msginit REQUIRED)

set(TARNWICK_PO_DIR ${CMAKE_CURRENT_LIST_DIR})
include(${TARNWICK_PO_DIR}/Linguas.cmake)
tarnwick_linguas(TARNWICK_LANGUAGES)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TARNWICK_PO_DIR}/LINGUAS)
set(TARNWICK_CATALOGUES)
foreach(language ${TARNWICK_LANGUAGES})
  list(APPEND TARNWICK_CATALOGUES ${TARNWICK_PO_DIR}/${language}.po)
endforeach()

# tarnwick_translate(<desktop|xml> <template> <output>): the file <template> with each text's
# translations from the catalogues beside it (Name[de]=..., <p xml:lang="de">...), made again when the
# template or a catalogue changes.
function(tarnwick_translate kind template output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${MSGFMT} --${kind} --template=${template} -d ${TARNWICK_PO_DIR} -o ${output}
    DEPENDS ${template} ${TARNWICK_CATALOGUES} ${TARNWICK_PO_DIR}/LINGUAS
    COMMENT "Translating ${output}" VERBATIM)
endfunction()
