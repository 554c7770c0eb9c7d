# update-po: writes the template po/tarnwick-pair.pot from the sources and merges it into the catalogue
# of each language of LINGUAS, starting one for a language that has none yet.
#   cmake -D MSGMERGE=... -D MSGINIT=... (and the variables of Template.cmake but OUTPUT) -P UpdatePo.cmake
set(poDir ${CMAKE_CURRENT_LIST_DIR})
set(template ${poDir}/tarnwick-pair.pot)
set(OUTPUT ${BINARY_DIR}/po/tarnwick-pair.pot)
include(${poDir}/Template.cmake)

function(read_without_date file variable)
  file(READ ${file} text)
  string(REGEX REPLACE "\"POT-Creation-Date: [^\n]*\n" "" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# A template that would differ in its date alone stays as it is: an update with nothing new changes no file.
set(changed TRUE)
if(EXISTS ${template})
  read_without_date(${template} committed)
  read_without_date(${OUTPUT} made)
  if(committed STREQUAL made)
    set(changed FALSE)
  endif()
endif()
if(changed)
  file(COPY_FILE ${OUTPUT} ${template})
  message(STATUS "Wrote ${template}")
endif()

include(${poDir}/Linguas.cmake)
tarnwick_linguas(languages)
foreach(language ${languages})
  set(catalogue ${poDir}/${language}.po)
  if(EXISTS ${catalogue})
    execute_process(COMMAND ${MSGMERGE} --quiet --update --backup=none --previous ${catalogue} ${template}
                    COMMAND_ERROR_IS_FATAL ANY)
  else()
    execute_process(COMMAND ${MSGINIT} --no-translator --locale=${language} --input=${template}
                            --output-file=${catalogue}
                    COMMAND_ERROR_IS_FATAL ANY)
    # msginit calls an English-only template ASCII; the translations will not be.
    file(READ ${catalogue} started)
    string(REPLACE "charset=ASCII" "charset=UTF-8" started "${started}")
    file(WRITE ${catalogue} "${started}")
  endif()
endforeach()
