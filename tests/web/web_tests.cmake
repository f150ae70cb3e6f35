# The browser build's tests (see tests/web/run.sh). The site and the test
# programs are built first, into the build folder's web/. (The native half
# of its tests is the gtest group "web".)
set(QB_WEB_BUILD ${CMAKE_BINARY_DIR}/web)
set(QB_WEB_RUN ${CMAKE_CURRENT_SOURCE_DIR}/web/run.sh)
add_test(NAME browser.build COMMAND ${QB_WEB_RUN} build ${CMAKE_BINARY_DIR} ${QB_WEB_BUILD})
set_tests_properties(browser.build PROPERTIES FIXTURES_SETUP web_site TIMEOUT 900)
foreach(group rules board income rewards protocol)
  add_test(NAME browser.logic_${group} COMMAND ${QB_WEB_RUN} logic ${QB_WEB_BUILD} ${group})
  set_tests_properties(browser.logic_${group} PROPERTIES FIXTURES_REQUIRED web_site SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()
add_test(NAME browser.number_texts COMMAND ${QB_WEB_RUN} numbers $<TARGET_FILE:number_texts> ${QB_WEB_BUILD})
set_tests_properties(browser.number_texts PROPERTIES FIXTURES_REQUIRED web_site SKIP_RETURN_CODE 77 TIMEOUT 120)
add_test(NAME browser.play COMMAND ${QB_WEB_RUN} browser ${QB_WEB_BUILD} $<TARGET_FILE:quobbel>)
set_tests_properties(browser.play PROPERTIES FIXTURES_REQUIRED web_site SKIP_RETURN_CODE 77 TIMEOUT 300
  RUN_SERIAL TRUE)
