# The longest tests and about how many seconds each takes (the slowest of the plain, sanitized and
# Windows runs on an idle 2-core machine). CTest starts the costliest tests first while it has no
# times of its own (a fresh build), so no long test starts near the end and holds the run while the
# other slots stand idle. A hint for the order only: a figure that is off costs time, not a result.
# Included after the tests of each test folder are known; a name a build lacks is passed over.
foreach(name_cost
    "ZipArchiveTest.BoundarySizesAndManyEntriesAreOpenedByStrictReaders;300"
    "RetryTest.FaultsDuringTheUploadOfTheStagedFiles;130"
    "UploadResume.ASecondRunSendsOnlyWhatIsMissing;120"
    "RetryTest.FaultsDuringTheDownloadOfTheInstallationSet;100"
    "Faults.ALineThatDropsAndASessionTheStoreEndsAreMendedWithinTheRun;45"
    "Faults.TheStoreGoneForGoodInTheMiddleOfTheUploadKeepsWhatDidNotArrive;44"
    "EndToEnd.TwoSessionsOfOneMachineEachStageTheirOwnInstallation;80"
    "RunInstallation.Scenarios;41"
    "ResumeTest.ACutDownloadGoesOnWhereItStopped;38"
    "EndToEnd.TillsOfOneShopStartedTogetherLeaveOneTillsInstallation;37"
    "WholeRun.ALongUploadKeepsTheWindowAnsweringAndTheBarMoving;34"
    "WholeRun.AConnectionCutDuringTheUploadIsMendedWhileTheWindowKeepsAnswering;26"
    "ResumeTest.ARenameTheStoreRefusesFailsTheUpload;26")
  list(GET name_cost 0 name)
  list(GET name_cost 1 cost)
  set_tests_properties("${name}" PROPERTIES COST ${cost})
endforeach()
