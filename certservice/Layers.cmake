# The layers of the certificate service, lowest first: one folder, one
# library each. A layer includes its own headers and those of the layers it
# uses, directly or through them; nothing above. The build checks every
# include against this table before it compiles the service
# (cmake/CheckServiceLayers.cmake, also the test certservice_layers), and
# each library links the layers it uses. The arguments are explained in
# cmake/ServiceLayers.cmake; README.md says how to add a folder.

certservice_layer(foundation FOLDER .
  PUBLIC CertService.h CertServiceError.h ContentString.h ServiceEnvironment.h SettingsFile.h SystemError.h
         WorkStage.h)
certservice_layer(log          USES foundation     PUBLIC ServiceLog.h)
certservice_layer(files        USES log            PUBLIC FileNames.h SharedLockedFile.h WholeFileWriter.h)
certservice_layer(certificate  USES foundation     PUBLIC CertificateKey.h)
certservice_layer(storage      USES certificate    PUBLIC StoreAdmin.h StoreNames.h)
certservice_layer(keys         USES storage       PUBLIC HeldKey.h)
certservice_layer(token        USES keys log       PUBLIC Tokens.h)
certservice_layer(chain        USES storage token  PUBLIC TrustStatusText.h)
certservice_layer(timestamp    USES chain         PUBLIC Timestamps.h)
certservice_layer(cms          USES keys chain timestamp PUBLIC AcceptedCiphers.h HeldChains.h)
certservice_layer(storeio      USES cms files)
certservice_layer(authenticode USES cms files      PUBLIC CodeSigningSettings.h SignableFiles.h)
certservice_layer(pdf          USES cms files      PUBLIC PdfSignatures.h)
certservice_layer(creators     USES storeio authenticode
  PUBLIC CertificateFile.h IMPLEMENTS "Co[A-Z][A-Za-z0-9]*::Create")
# The certificate dialog of Display (certdialog, Qt Widgets): beside the
# service, above all of it.
certservice_layer(dialog       USES creators)
