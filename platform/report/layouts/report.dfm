// The chromatogram report: sample header, the picture, and the peak table.
// Positions and sizes in millimetres, font sizes in points; see platform/report/README.md.
object ChromatogramReport: TReport
  Title = 'Chromatogram report'
  PageSize = A4
  Orientation = Portrait
  MarginLeft = 15
  MarginTop = 12
  MarginRight = 15
  MarginBottom = 10
  object PageHeader: TBand
    Kind = PageHeader
    Height = 14
    object ReportTitleLbl: TLabel
      Left = 0
      Top = 0
      Width = 110
      Height = 8
      Caption = 'Chromatogram Report'
      Font.Size = 14
      Font.Style = [Bold]
      Alignment = Left
      Color = #1F3A5F
    end
    object VersionLbl: TLabel
      Left = 110
      Top = 1
      Width = 70
      Height = 6
      Caption = ''
      Font.Size = 7.5
      Font.Style = []
      Alignment = Right
      Color = #6B7785
    end
    object PageHeaderRule: TShape
      Left = 0
      Top = 9
      Width = 180
      Height = 0.8
      Shape = HLine
      PenWidth = 0.7
      Color = #1F3A5F
    end
  end
  object Header: TBand
    Kind = Title
    Height = 165
    object HeaderBox: TShape
      Left = 0
      Top = 2
      Width = 180
      Height = 29
      Shape = Rectangle
      PenWidth = 0.25
      Color = #C9D3DF
      Fill = #F3F6FA
    end
    object SampleNameLbl: TLabel
      Left = 4
      Top = 4.5
      Width = 26
      Height = 5.5
      Caption = 'Sample'
      Font.Size = 7.5
      Font.Style = []
      Alignment = Left
      Color = #6B7785
    end
    object SampleName: TDataField
      Left = 31
      Top = 4.5
      Width = 55
      Height = 5.5
      Font.Size = 9
      Font.Style = [Bold]
      Alignment = Left
      Color = #111111
    end
    object SampleDescLbl: TLabel
      Left = 4
      Top = 10.7
      Width = 26
      Height = 5.5
      Caption = 'Description'
      Font.Size = 7.5
      Font.Style = []
      Alignment = Left
      Color = #6B7785
    end
    object SampleDesc: TDataField
      Left = 31
      Top = 10.7
      Width = 55
      Height = 5.5
      Font.Size = 9
      Font.Style = []
      Alignment = Left
      Color = #111111
    end
    object DateTimeLbl: TLabel
      Left = 4
      Top = 16.9
      Width = 26
      Height = 5.5
      Caption = 'Acquired'
      Font.Size = 7.5
      Font.Style = []
      Alignment = Left
      Color = #6B7785
    end
    object DateTime: TDataField
      Left = 31
      Top = 16.9
      Width = 55
      Height = 5.5
      Font.Size = 9
      Font.Style = []
      Alignment = Left
      Color = #111111
    end
    object FileNameLbl: TLabel
      Left = 4
      Top = 23.1
      Width = 26
      Height = 5.5
      Caption = 'File'
      Font.Size = 7.5
      Font.Style = []
      Alignment = Left
      Color = #6B7785
    end
    object FileName: TDataField
      Left = 31
      Top = 23.1
      Width = 55
      Height = 5.5
      Font.Size = 9
      Font.Style = []
      Alignment = Left
      Color = #111111
    end
    object UserNameLbl: TLabel
      Left = 94
      Top = 4.5
      Width = 26
      Height = 5.5
      Caption = 'Operator'
      Font.Size = 7.5
      Font.Style = []
      Alignment = Left
      Color = #6B7785
    end
    object UserName: TDataField
      Left = 121
      Top = 4.5
      Width = 55
      Height = 5.5
      Font.Size = 9
      Font.Style = []
      Alignment = Left
      Color = #111111
    end
    object CalStandardLbl: TLabel
      Left = 94
      Top = 10.7
      Width = 26
      Height = 5.5
      Caption = 'Calibration'
      Font.Size = 7.5
      Font.Style = []
      Alignment = Left
      Color = #6B7785
    end
    object CalStandard: TDataField
      Left = 121
      Top = 10.7
      Width = 55
      Height = 5.5
      Font.Size = 9
      Font.Style = []
      Alignment = Left
      Color = #111111
    end
    object MultiplyFactorLbl: TLabel
      Left = 94
      Top = 16.9
      Width = 26
      Height = 5.5
      Caption = 'Multiply factor'
      Font.Size = 7.5
      Font.Style = []
      Alignment = Left
      Color = #6B7785
    end
    object MultiplyFactor: TDataField
      Left = 121
      Top = 16.9
      Width = 55
      Height = 5.5
      Font.Size = 9
      Font.Style = []
      Alignment = Left
      Color = #111111
    end
    object DivideFactorLbl: TLabel
      Left = 94
      Top = 23.1
      Width = 26
      Height = 5.5
      Caption = 'Divide factor'
      Font.Size = 7.5
      Font.Style = []
      Alignment = Left
      Color = #6B7785
    end
    object DivideFactor: TDataField
      Left = 121
      Top = 23.1
      Width = 55
      Height = 5.5
      Font.Size = 9
      Font.Style = []
      Alignment = Left
      Color = #111111
    end
    object ChromatogramLbl: TLabel
      Left = 0
      Top = 35
      Width = 60
      Height = 5
      Caption = 'Chromatogram'
      Font.Size = 8
      Font.Style = [Bold]
      Alignment = Left
      Color = #1F3A5F
    end
    object ReportImage: TImage
      Left = 0
      Top = 41
      Width = 180
      Height = 112
      KeepAspect = False
    end
    object ImageFrame: TShape
      Left = 0
      Top = 41
      Width = 180
      Height = 112
      Shape = Rectangle
      PenWidth = 0.2
      Color = #C9D3DF
    end
    object PeaksLbl: TLabel
      Left = 0
      Top = 158
      Width = 60
      Height = 5
      Caption = 'Peak table'
      Font.Size = 8
      Font.Style = [Bold]
      Alignment = Left
      Color = #1F3A5F
    end
  end
  object ColumnHeader: TBand
    Kind = ColumnHeader
    Height = 8
    object HeaderFill: TShape
      Left = 0
      Top = 0.3
      Width = 180
      Height = 7.4
      Shape = Rectangle
      PenWidth = 0
      Color = #E8EEF5
      Fill = #E8EEF5
    end
    object HeaderRuleTop: TShape
      Left = 0
      Top = 0
      Width = 180
      Height = 0.6
      Shape = HLine
      PenWidth = 0.5
      Color = #1F3A5F
    end
    object HeaderRuleBottom: TShape
      Left = 0
      Top = 7.4
      Width = 180
      Height = 0.6
      Shape = HLine
      PenWidth = 0.5
      Color = #1F3A5F
    end
    object PeakNrHead: TLabel
      Left = 0
      Top = 0.6
      Width = 12
      Height = 6.8
      Caption = 'No.'
      Font.Size = 8
      Font.Style = [Bold]
      Alignment = Right
      Color = #1F3A5F
    end
    object PeakNameHead: TLabel
      Left = 16
      Top = 0.6
      Width = 50
      Height = 6.8
      Caption = 'Peak name'
      Font.Size = 8
      Font.Style = [Bold]
      Alignment = Left
      Color = #1F3A5F
    end
    object TimeHead: TLabel
      Left = 66
      Top = 0.6
      Width = 22
      Height = 6.8
      Caption = 'Time [min]'
      Font.Size = 8
      Font.Style = [Bold]
      Alignment = Right
      Color = #1F3A5F
    end
    object AreaHead: TLabel
      Left = 88
      Top = 0.6
      Width = 26
      Height = 6.8
      Caption = 'Area'
      Font.Size = 8
      Font.Style = [Bold]
      Alignment = Right
      Color = #1F3A5F
    end
    object PercentHead: TLabel
      Left = 114
      Top = 0.6
      Width = 18
      Height = 6.8
      Caption = 'Area %'
      Font.Size = 8
      Font.Style = [Bold]
      Alignment = Right
      Color = #1F3A5F
    end
    object ResponseHead: TLabel
      Left = 132
      Top = 0.6
      Width = 24
      Height = 6.8
      Caption = 'Response'
      Font.Size = 8
      Font.Style = [Bold]
      Alignment = Right
      Color = #1F3A5F
    end
    object AmountHead: TLabel
      Left = 156
      Top = 0.6
      Width = 22
      Height = 6.8
      Caption = 'Amount'
      Font.Size = 8
      Font.Style = [Bold]
      Alignment = Right
      Color = #1F3A5F
    end
  end
  object Detail: TBand
    Kind = Detail
    Height = 6
    object PeakNr: TDataField
      Left = 0
      Top = 0
      Width = 12
      Height = 5.6
      Font.Size = 8.5
      Font.Style = []
      Alignment = Right
      Color = #111111
    end
    object PeakName: TDataField
      Left = 16
      Top = 0
      Width = 50
      Height = 5.6
      Font.Size = 8.5
      Font.Style = []
      Alignment = Left
      Color = #111111
    end
    object Time: TDataField
      Left = 66
      Top = 0
      Width = 22
      Height = 5.6
      Font.Size = 8.5
      Font.Style = []
      Alignment = Right
      Color = #111111
    end
    object Area: TDataField
      Left = 88
      Top = 0
      Width = 26
      Height = 5.6
      Font.Size = 8.5
      Font.Style = []
      Alignment = Right
      Color = #111111
    end
    object Percent: TDataField
      Left = 114
      Top = 0
      Width = 18
      Height = 5.6
      Font.Size = 8.5
      Font.Style = []
      Alignment = Right
      Color = #111111
    end
    object Response: TDataField
      Left = 132
      Top = 0
      Width = 24
      Height = 5.6
      Font.Size = 8.5
      Font.Style = []
      Alignment = Right
      Color = #111111
    end
    object Amount: TDataField
      Left = 156
      Top = 0
      Width = 22
      Height = 5.6
      Font.Size = 8.5
      Font.Style = []
      Alignment = Right
      Color = #111111
    end
    object RowRule: TShape
      Left = 0
      Top = 5.6
      Width = 180
      Height = 0.4
      Shape = HLine
      PenWidth = 0.1
      Color = #DDE3EA
    end
  end
  object Summary: TBand
    Kind = Summary
    Height = 16
    object SummaryRule: TShape
      Left = 0
      Top = 0.5
      Width = 180
      Height = 0.6
      Shape = HLine
      PenWidth = 0.5
      Color = #1F3A5F
    end
    object AreaSumLbl: TLabel
      Left = 16
      Top = 2
      Width = 50
      Height = 5.5
      Caption = 'Total area'
      Font.Size = 8.5
      Font.Style = [Bold]
      Alignment = Left
      Color = #1F3A5F
    end
    object AreaSum: TDataField
      Left = 88
      Top = 2
      Width = 26
      Height = 5.5
      Font.Size = 8.5
      Font.Style = [Bold]
      Alignment = Right
      Color = #111111
    end
    object PeakCountLbl: TLabel
      Left = 16
      Top = 8
      Width = 50
      Height = 5.5
      Caption = 'Number of peaks'
      Font.Size = 8.5
      Font.Style = []
      Alignment = Left
      Color = #1F3A5F
    end
    object PeakCount: TDataField
      Left = 88
      Top = 8
      Width = 26
      Height = 5.5
      Font.Size = 8.5
      Font.Style = []
      Alignment = Right
      Color = #111111
    end
  end
  object PageFooter: TBand
    Kind = PageFooter
    Height = 9
    object PageFooterRule: TShape
      Left = 0
      Top = 1
      Width = 180
      Height = 0.4
      Shape = HLine
      PenWidth = 0.2
      Color = #C9D3DF
    end
    object PrintedField: TSystemField
      Left = 0
      Top = 2.5
      Width = 60
      Height = 5
      Caption = 'Printed [Date] [Time]'
      Font.Size = 7.5
      Alignment = Left
      Color = #6B7785
    end
    object FooterFileName: TDataField
      Left = 60
      Top = 2.5
      Width = 60
      Height = 5
      Field = 'FileName'
      Font.Size = 7.5
      Font.Style = []
      Alignment = Center
      Color = #6B7785
    end
    object PageField: TSystemField
      Left = 120
      Top = 2.5
      Width = 60
      Height = 5
      Caption = 'Page [Page] of [Pages]'
      Font.Size = 7.5
      Alignment = Right
      Color = #6B7785
    end
  end
end
