# Run by `cmake --install`: the files that name where the game was installed
# (the menu entry, the reminders' service) are written for the prefix of
# this install, which may differ from the one configured.
set(prefix "${CMAKE_INSTALL_PREFIX}")
# Quotes and backslashes would need a different escape in each file format;
# no install prefix needs them.
if(prefix MATCHES "[\"\\\\]")
  message(FATAL_ERROR "The install prefix must not contain a quote or a backslash: ${prefix}")
endif()
# '%' starts a specifier in a unit and a field code in a menu entry: doubled.
string(REPLACE "%" "%%" QUOBBEL_BIN "${prefix}/bin/quobbel")
# A URL besides: a space is %20 (written %%20 in the unit).
string(REPLACE "%" "%%25" doc "${prefix}/share/doc/quobbel/README.md")
string(REPLACE " " "%%20" QUOBBEL_DOC "${doc}")
set(QUOBBEL_PLAIN_BIN "${prefix}/bin/quobbel")
set(staged "${QB_BINARY_DIR}/packaging-staged")
file(MAKE_DIRECTORY "${staged}")
configure_file("${QB_SOURCE_DIR}/packaging/quobbel.desktop.in" "${staged}/quobbel.desktop" @ONLY)
configure_file("${QB_SOURCE_DIR}/packaging/quobbel-reminders.service.in" "${staged}/quobbel-reminders.service" @ONLY)
file(INSTALL "${staged}/quobbel.desktop" DESTINATION "${prefix}/share/applications")
file(INSTALL "${staged}/quobbel-reminders.service" "${QB_SOURCE_DIR}/packaging/quobbel-reminders.timer"
     DESTINATION "${prefix}/share/systemd/user")
