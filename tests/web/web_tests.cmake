# The browser build's tests (see tests/web/run.sh). The site and the test
# programs are built first, into the build folder's web/.
set(QB_WEB_BUILD ${CMAKE_BINARY_DIR}/web)
set(QB_WEB_RUN ${CMAKE_CURRENT_SOURCE_DIR}/web/run.sh)
add_test(NAME web.build COMMAND ${QB_WEB_RUN} build ${CMAKE_BINARY_DIR} ${QB_WEB_BUILD})
set_tests_properties(web.build PROPERTIES FIXTURES_SETUP web_site TIMEOUT 900)
foreach(group rules board income rewards protocol)
  add_test(NAME web.logic_${group} COMMAND ${QB_WEB_RUN} logic ${QB_WEB_BUILD} ${group})
  set_tests_properties(web.logic_${group} PROPERTIES FIXTURES_REQUIRED web_site SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()
add_test(NAME web.number_texts COMMAND ${QB_WEB_RUN} numbers $<TARGET_FILE:number_texts> ${QB_WEB_BUILD})
set_tests_properties(web.number_texts PROPERTIES FIXTURES_REQUIRED web_site SKIP_RETURN_CODE 77 TIMEOUT 120)
add_test(NAME web.browser_play COMMAND ${QB_WEB_RUN} browser ${QB_WEB_BUILD})
set_tests_properties(web.browser_play PROPERTIES FIXTURES_REQUIRED web_site SKIP_RETURN_CODE 77 TIMEOUT 300
  RUN_SERIAL TRUE)
