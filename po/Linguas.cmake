# tarnwick_linguas(<variable>): the languages of po/LINGUAS as msgfmt reads the file (separated by white
# space, comments from '#' to the end of the line).
function(tarnwick_linguas variable)
  file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/LINGUAS linguas)
  string(REGEX REPLACE "#[^\n]*" "" linguas "${linguas}")
  string(REGEX MATCHALL "[^ \t\r\n]+" languages "${linguas}")
  set(${variable} ${languages} PARENT_SCOPE)
endfunction()
