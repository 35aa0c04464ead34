<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
<context>
    <name>BatchRun</name>
    <message>
        <source>変換できなかったファイル:</source>
        <translation>Files not converted:</translation>
    </message>
    <message>
        <source>保存先のフォルダ「%1」を作成できませんでした。処理を中止します。</source>
        <translation>The destination folder &quot;%1&quot; could not be made. Nothing is converted.</translation>
    </message>
    <message>
        <source>保存先のフォルダ「%1」に書き込めません。処理を中止します。</source>
        <translation>The destination folder &quot;%1&quot; cannot be written. Nothing is converted.</translation>
    </message>
    <message>
        <source>変換できない非対応ファイルが含まれていました。保存先に指定したフォルダで変換結果をご確認下さい。</source>
        <translation>Some files could not be converted. Please check the results in the destination folder.</translation>
    </message>
    <message>
        <source>原因が特定できないエラーが生じました。処理を中止します。</source>
        <translation>An error of unknown cause occurred. The conversion stops.</translation>
    </message>
    <message>
        <source>変換を中止できませんでした。</source>
        <translation>The conversion could not be cancelled.</translation>
    </message>
    <message>
        <source>保存先のフォルダが指定されていません。処理を中止します。</source>
        <translation>No destination folder is given. Nothing is converted.</translation>
    </message>
    <message>
        <source>保存先のフォルダ名に使えない文字が含まれています。処理を中止します。</source>
        <translation>The destination folder name holds a character that cannot be used. Nothing is converted.</translation>
    </message>
    <message>
        <source>ほか %1 件</source>
        <translation>and %1 more</translation>
    </message>
    <message>
        <source>詳しい記録:</source>
        <translation>Full log:</translation>
    </message>
    <message>
        <source>%1 件をライブラリに登録しました。登録先: %2</source>
        <translation>Files added to the library: %1 (folder: %2)</translation>
    </message>
    <message>
        <source>%1 件を変換しました: %2</source>
        <translation>Files converted: %1, saved in %2</translation>
    </message>
    <message>
        <source>変換できなかったファイル: %1 件</source>
        <translation>Not converted: %1</translation>
    </message>
    <message>
        <source>ライブラリ: %1</source>
        <translation>Library: %1</translation>
    </message>
    <message>
        <source>%1 が見つかりません。探した場所: %2 と PATH (%3)</source>
        <translation>%1 is not found. Looked in %2 and PATH (%3)</translation>
    </message>
    <message>
        <source>%1 を起動できませんでした: %2</source>
        <translation>%1 could not be started: %2</translation>
    </message>
    <message>
        <source>%1 を起動できません</source>
        <translation>cannot start %1</translation>
    </message>
    <message>
        <source>Velmora: 変換が終わりました</source>
        <translation>Velmora: conversion finished</translation>
    </message>
    <message>
        <source>%1 / %2 件を変換</source>
        <translation>%1 of %2 converted</translation>
    </message>
    <message>
        <source>中止: %1</source>
        <translation>Stopped: %1</translation>
    </message>
    <message>
        <source>完了: %1</source>
        <translation>Done: %1</translation>
    </message>
    <message>
        <source>、失敗 %1 件</source>
        <translation>, %1 failed</translation>
    </message>
    <message>
        <source>保存先を開く</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>%1 はこの入力の変換結果ではないので残し、%2 に保存しました</source>
        <translation>%1 is no result of this input: it was kept, and the result saved as %2</translation>
    </message>
    <message>
        <source>保存先に同じ名前の別のファイルがあったので、そのファイルは残して次の名前で保存しました:</source>
        <translation>Another file had the result&apos;s name in the destination: it was kept, and the result saved under the next free name:</translation>
    </message>
    <message>
        <source>次の入力には壊れているか読めないフレームがありました。変換結果ではその部分が補われているか欠けています:</source>
        <translation>Some frames of these inputs were damaged or could not be decoded; the results show them patched or lack them:</translation>
    </message>
    <message>
        <source>%1 フレーム</source>
        <translation>%1 frames</translation>
    </message>
    <message>
        <source>壊れたフレームのあった入力: %1 件</source>
        <translation>Inputs with damaged frames: %1</translation>
    </message>
    <message>
        <source>、壊れたフレームあり %1 件</source>
        <translation>, %1 with damaged frames</translation>
    </message>
</context>
<context>
    <name>EncodeNotice</name>
    <message>
        <source>%1 チャンネル</source>
        <translation>%1 channels</translation>
    </message>
    <message>
        <source>音声ストリーム %1 (%2)</source>
        <translation>sound stream %1 (%2)</translation>
    </message>
    <message>
        <source>%1 は入れませんでした。MP4 に入る音声は一つで、%2 を入れました</source>
        <translation>%1 left out: the MP4 keeps one sound, %2</translation>
    </message>
    <message>
        <source>%1 チャンネルの音声をステレオにまとめました</source>
        <translation>%1 channels folded down to stereo</translation>
    </message>
    <message>
        <source>入力のストリームを調べられなかったので、プリセットのフレームレートで変換しました</source>
        <translation>the input&apos;s streams could not be examined: converted at the preset&apos;s frame rate</translation>
    </message>
    <message>
        <source>字幕ストリーム %1 (%2) は入れませんでした。画像の字幕で、MP4 に入るのは文字の字幕だけです</source>
        <translation>subtitle stream %1 (%2) left out: it is a picture, and the MP4 holds text subtitles only</translation>
    </message>
    <message>
        <source>インターレースの映像 (ボトムフィールドが先) をインターレース解除しました</source>
        <translation>interlaced picture (bottom field first): deinterlaced</translation>
    </message>
    <message>
        <source>インターレースの映像 (トップフィールドが先) をインターレース解除しました</source>
        <translation>interlaced picture (top field first): deinterlaced</translation>
    </message>
    <message>
        <source>テレシネされたフィルム (3:2 プルダウン) を元のフィルムのコマに戻しました</source>
        <translation>telecined film (3:2 pulldown): its film frames restored</translation>
    </message>
    <message>
        <source>%1 のハイダイナミックレンジ映像を BT.709 にトーンマッピングしました</source>
        <translation>%1 high dynamic range picture: tone-mapped to BT.709</translation>
    </message>
    <message>
        <source>入力の %1 フレームが壊れていたか読めませんでした。変換結果ではその部分が補われているか欠けています</source>
        <translation>%1 frames of the input were damaged or could not be decoded: the result shows them patched or lacks them</translation>
    </message>
    <message>
        <source>フィールドが一つずれて収められた映像 (2:2 プルダウン) を元のコマに戻しました</source>
        <translation>progressive frames carried one field out of step (2:2 pulldown): their frames restored</translation>
    </message>
</context>
<context>
    <name>Error</name>
    <message>
        <source>ファイル %1 は開けません</source>
        <translation>Cannot open file %1</translation>
    </message>
    <message>
        <source>&apos;%1&apos; は整数ではありません</source>
        <translation>&apos;%1&apos; is not a whole number</translation>
    </message>
    <message>
        <source>%1 に書き込めません</source>
        <translation>Cannot write to %1</translation>
    </message>
    <message>
        <source>リストのインデックスが範囲を超えています (%1)</source>
        <translation>List index out of bounds (%1)</translation>
    </message>
    <message>
        <source>行を挿入できません</source>
        <translation>Cannot insert a line</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>,[拡張子],[ｻｲｽﾞ],[ｺｰﾃﾞｯｸ],[ﾌﾚｰﾑﾚｰﾄ],[ﾋﾞｯﾄﾚｰﾄ],[ｺｰﾃﾞｯｸ],[ｻﾝﾌﾟﾙﾚｰﾄ],[ﾋﾞｯﾄﾚｰﾄ]</source>
        <translation>,[Type],[Size],[Codec],[FPS],[Bitrate],[Codec],[Hz],[Bitrate]</translation>
    </message>
    <message>
        <source>Readme.txt</source>
        <translation>Readme.en.txt</translation>
    </message>
    <message>
        <source> インフォメーション</source>
        <translation> Information</translation>
    </message>
    <message>
        <source> ユーザーズガイド</source>
        <translation> User&apos;s guide</translation>
    </message>
    <message>
        <source> 最小化</source>
        <translation> Minimise</translation>
    </message>
    <message>
        <source> 閉じる</source>
        <translation> Close</translation>
    </message>
    <message>
        <source> 変換対象ファイル</source>
        <translation> Files to convert</translation>
    </message>
    <message>
        <source>[ ここにファイルをドロップ(複数可) ]</source>
        <translation>[ Drop files here (several at once) ]</translation>
    </message>
    <message>
        <source> ここにファイルをドロップ(複数可)</source>
        <translation> Drop files here (several at once)</translation>
    </message>
    <message>
        <source>おまかせ-</source>
        <translation>Preset-</translation>
    </message>
    <message>
        <source> おまかせ設定</source>
        <translation> Preset</translation>
    </message>
    <message>
        <source> 一覧をｸﾘｱ</source>
        <translation> Clear the list</translation>
    </message>
    <message>
        <source> 動画のｺｰﾃﾞｯｸ</source>
        <translation> Video codec</translation>
    </message>
    <message>
        <source> 動画のﾌﾚｰﾑﾚｰﾄ</source>
        <translation> Video frame rate</translation>
    </message>
    <message>
        <source> 動画のﾋﾞｯﾄﾚｰﾄ</source>
        <translation> Video bit rate</translation>
    </message>
    <message>
        <source> 音声のﾋﾞｯﾄﾚｰﾄ</source>
        <translation> Audio bit rate</translation>
    </message>
    <message>
        <source> 音声のｻﾝﾌﾟﾙﾚｰﾄ</source>
        <translation> Audio sample rate</translation>
    </message>
    <message>
        <source>動画ﾌﾚｰﾑﾚｰﾄ</source>
        <translation>Frame rate</translation>
    </message>
    <message>
        <source>動画ﾋﾞｯﾄﾚｰﾄ</source>
        <translation>Video rate</translation>
    </message>
    <message>
        <source>音声ｻﾝﾌﾟﾙﾚｰﾄ</source>
        <translation>Sample rate</translation>
    </message>
    <message>
        <source>音声ﾋﾞｯﾄﾚｰﾄ</source>
        <translation>Audio rate</translation>
    </message>
    <message>
        <source>ｻｲｽﾞ-</source>
        <translation>Size-</translation>
    </message>
    <message>
        <source> 動画のｻｲｽﾞ</source>
        <translation> Video size</translation>
    </message>
    <message>
        <source>保存先-</source>
        <translation>Save to-</translation>
    </message>
    <message>
        <source> 保存先のﾌｫﾙﾀﾞ</source>
        <translation> Destination folder</translation>
    </message>
    <message>
        <source>2パスエンコード(変換時間2倍)</source>
        <translation>2-pass encoding (2x time)</translation>
    </message>
    <message>
        <source> 2ﾊﾟｽｴﾝｺｰﾄﾞの有無</source>
        <translation> Two-pass encoding or not</translation>
    </message>
    <message>
        <source>変換</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>[ 変換開始 ]</source>
        <translation>[ Convert ]</translation>
    </message>
    <message>
        <source> 変換後⇒ﾌｧｲﾙ保存</source>
        <translation> Convert, then save the files</translation>
    </message>
    <message>
        <source>[ 変換後 ライブラリ登録 ]</source>
        <translation>[ Convert + Library ]</translation>
    </message>
    <message>
        <source> 変換後⇒ライブラリ登録</source>
        <translation> Convert, then add them to the video library</translation>
    </message>
    <message>
        <source>%1: ファイルを追加  %2: フォルダを追加  %3: 選んだ項目を外す</source>
        <translation>%1: add files  %2: add a folder  %3: remove the selected entries</translation>
    </message>
    <message>
        <source>変換するファイルを追加</source>
        <translation>Add files to convert</translation>
    </message>
    <message>
        <source>変換するフォルダを追加</source>
        <translation>Add a folder to convert</translation>
    </message>
    <message>
        <source>%1 を読めませんでした。</source>
        <translation>%1 could not be read.</translation>
    </message>
    <message>
        <source>動画を iPod・iPhone・iPad で再生できる MP4 ファイルに変換します。</source>
        <translation>Turns videos into MP4 files that an iPod, iPhone or iPad plays.</translation>
    </message>
    <message>
        <source>ライセンス: GNU GPL 3.0 以降 (GPL-3.0-or-later)</source>
        <translation>Licence: GNU GPL version 3 or later (GPL-3.0-or-later)</translation>
    </message>
    <message>
        <source>変換中です。変換を中止して終了しますか?</source>
        <translation>A conversion is running. Stop it and quit?</translation>
    </message>
    <message>
        <source>中止して終了</source>
        <translation>Stop and quit</translation>
    </message>
    <message>
        <source>変換を続ける</source>
        <translation>Keep converting</translation>
    </message>
    <message>
        <source>デスクトップでは開けなかったため、ここに表示します。</source>
        <translation>The desktop could not open it, so it is shown here.</translation>
    </message>
    <message>
        <source>保存先のフォルダを選ぶ</source>
        <translation>Choose the destination folder</translation>
    </message>
</context>
<context>
    <name>OutputClaim</name>
    <message>
        <source>保存先のロック %1 を開けません (%2)</source>
        <translation>cannot open the destination&apos;s lock %1 (%2)</translation>
    </message>
    <message>
        <source>保存先のロック %1 を他のプログラムが %2 秒放しませんでした</source>
        <translation>another program held the destination&apos;s lock %1 for %2 seconds</translation>
    </message>
    <message>
        <source>保存先のロック %1 が普通のファイルではありません</source>
        <translation>the destination&apos;s lock %1 is not a plain file</translation>
    </message>
</context>
<context>
    <name>Presets</name>
    <message>
        <source>iPod 5G/classic 標準(QVGA)</source>
        <translation>iPod 5G/classic standard (QVGA)</translation>
    </message>
    <message>
        <source>iPod touch/iPhone ﾜｲﾄﾞ(HVGA)</source>
        <translation>iPod touch/iPhone wide (HVGA)</translation>
    </message>
    <message>
        <source>iPod/iPhone 高画質(VGA)</source>
        <translation>iPod/iPhone high quality (VGA)</translation>
    </message>
    <message>
        <source>iPhone 4/iPad HD(720p)</source>
        <translation>iPhone 4/iPad HD(720p)</translation>
    </message>
    <message>
        <source>iPhone 4/iPad ﾜｲﾄﾞ(720x480)</source>
        <translation>iPhone 4/iPad wide (720x480)</translation>
    </message>
    <message>
        <source>iPod 5G 互換 MPEG-4(QVGA)</source>
        <translation>iPod 5G compatible MPEG-4 (QVGA)</translation>
    </message>
    <message>
        <source>iPod/iPhone MPEG-4(VGA)</source>
        <translation>iPod/iPhone MPEG-4(VGA)</translation>
    </message>
    <message>
        <source>iPod/iPhone 軽量(低ﾋﾞｯﾄﾚｰﾄ)</source>
        <translation>iPod/iPhone light (low bit rate)</translation>
    </message>
    <message>
        <source>iPod nano ﾐﾆ(160x120)</source>
        <translation>iPod nano mini (160x120)</translation>
    </message>
</context>
<context>
    <name>ProgressWindow</name>
    <message>
        <source>  残り %1</source>
        <translation>  %1 left</translation>
    </message>
    <message>
        <source> ｷｬﾝｾﾙ (Esc)</source>
        <translation> Cancel this file (Esc)</translation>
    </message>
    <message>
        <source> 全部中止 (Shift+Esc)</source>
        <translation> Stop all (Shift+Esc)</translation>
    </message>
    <message>
        <source> 一時停止 (Space)</source>
        <translation> Pause (Space)</translation>
    </message>
    <message>
        <source> 再開 (Space)</source>
        <translation> Resume (Space)</translation>
    </message>
    <message>
        <source>  一時停止中</source>
        <translation>  paused</translation>
    </message>
    <message>
        <source>変換の進み具合</source>
        <translation>Conversion progress</translation>
    </message>
    <message>
        <source>変換中</source>
        <translation>Converting</translation>
    </message>
    <message>
        <source>一時停止中</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>再開しました</source>
        <translation>Going on</translation>
    </message>
    <message>
        <source>%1/%2 %3</source>
        <translation>%1 of %2, %3</translation>
    </message>
    <message>
        <source> (%1/%2 パス)</source>
        <translation> (pass %1 of %2)</translation>
    </message>
</context>
<context>
    <name>ResultCheck</name>
    <message>
        <source>入力の一部 (%1 / %2 秒) しか変換できませんでした</source>
        <translation>only part of the input could be converted (%1 / %2 s)</translation>
    </message>
    <message>
        <source>ライブラリに登録できませんでした</source>
        <translation>not added to the library</translation>
    </message>
    <message>
        <source>ライブラリに登録できませんでした (%1)</source>
        <translation>not added to the library (%1)</translation>
    </message>
    <message>
        <source>動画ファイルではありません</source>
        <translation>not a video file</translation>
    </message>
    <message>
        <source>ファイルを読み込めません</source>
        <translation>the file cannot be read</translation>
    </message>
    <message>
        <source>保存先の空き容量が足りません</source>
        <translation>not enough free space in the destination</translation>
    </message>
    <message>
        <source>保存先に書き込む権限がありません</source>
        <translation>no permission to write to the destination</translation>
    </message>
    <message>
        <source>変換を中止しました</source>
        <translation>conversion cancelled</translation>
    </message>
    <message>
        <source>全体の中止により変換しませんでした</source>
        <translation>the whole run was stopped</translation>
    </message>
    <message>
        <source>変換に失敗しました</source>
        <translation>the conversion failed</translation>
    </message>
    <message>
        <source>変換結果のファイルが残っていません</source>
        <translation>the converted file is gone</translation>
    </message>
    <message>
        <source>変換結果が壊れていました</source>
        <translation>the converted file was broken</translation>
    </message>
    <message>
        <source>変換結果のファイル名が長すぎます</source>
        <translation>the result&apos;s file name is too long</translation>
    </message>
</context>
<context>
    <name>RunLog</name>
    <message>
        <source>変換しました</source>
        <translation>Converted</translation>
    </message>
    <message>
        <source>変換できませんでした</source>
        <translation>Not converted</translation>
    </message>
    <message>
        <source>中止しました</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>全体の中止で止めました</source>
        <translation>Stopped with the whole run</translation>
    </message>
    <message>
        <source>Velmora の変換の記録 (%1)</source>
        <translation>Velmora conversion log (%1)</translation>
    </message>
    <message>
        <source>開始: %1</source>
        <translation>Started: %1</translation>
    </message>
    <message>
        <source>設定: %1 fps, 映像 %2 kbps, 音声 %3 kbps %4 Hz, %5, %6, %7 パス</source>
        <translation>Settings: %1 fps, video %2 kbps, audio %3 kbps %4 Hz, %5, %6, passes: %7</translation>
    </message>
    <message>
        <source>保存先: %1</source>
        <translation>Destination: %1</translation>
    </message>
    <message>
        <source>ライブラリへの登録: する</source>
        <translation>Add to the library: yes</translation>
    </message>
    <message>
        <source>ライブラリへの登録: しない</source>
        <translation>Add to the library: no</translation>
    </message>
    <message>
        <source>ファイル: %1 件</source>
        <translation>Files: %1</translation>
    </message>
    <message>
        <source>結果: %1</source>
        <translation>Result: %1</translation>
    </message>
    <message>
        <source>理由: %1</source>
        <translation>Reason: %1</translation>
    </message>
    <message>
        <source>ライブラリ: %1</source>
        <translation>Library: %1</translation>
    </message>
    <message>
        <source>エンコーダの最後の出力:</source>
        <translation>The encoder&apos;s last output:</translation>
    </message>
    <message>
        <source>終了: %1%2  変換 %3 件, 失敗 %4 件, 中止 %5 件, 未処理 %6 件</source>
        <translation>Ended: %1%2  converted %3, failed %4, cancelled %5, not started %6</translation>
    </message>
    <message>
        <source>予期しないエラー: %1</source>
        <translation>Unexpected error: %1</translation>
    </message>
    <message>
        <source> (中止)</source>
        <translation> (stopped)</translation>
    </message>
    <message>
        <source>空き容量が足りません</source>
        <translation>not enough free space</translation>
    </message>
    <message>
        <source>書き込みが許可されていません</source>
        <translation>writing is not permitted</translation>
    </message>
    <message>
        <source>書き込めません</source>
        <translation>cannot be written</translation>
    </message>
    <message>
        <source>記録を残せませんでした: %1 (%2)</source>
        <translation>No log could be kept: %1 (%2)</translation>
    </message>
    <message>
        <source>記録は途中までしか書けませんでした: %1 (%2)</source>
        <translation>The log could only be written in part: %1 (%2)</translation>
    </message>
    <message>
        <source>注意: %1</source>
        <translation>Note: %1</translation>
    </message>
</context>
<context>
    <name>Shell</name>
    <message>
        <source>保存先のフォルダ: %1</source>
        <translation>Destination folder: %1</translation>
    </message>
</context>
<context>
    <name>addfile</name>
    <message>
        <source>%1 を読み込めません (%2)</source>
        <translation>cannot read %1 (%2)</translation>
    </message>
    <message>
        <source>%1 は通常のファイルではありません</source>
        <translation>%1 is not a regular file</translation>
    </message>
    <message>
        <source>ライブラリのフォルダ %1 を作成できません (%2)</source>
        <translation>cannot create the library folder %1 (%2)</translation>
    </message>
    <message>
        <source>ライブラリのフォルダ名が長すぎます: %1</source>
        <translation>the library folder name is too long: %1</translation>
    </message>
    <message>
        <source>ライブラリのフォルダ %1 に書き込めません (%2)</source>
        <translation>cannot write to the library folder %1 (%2)</translation>
    </message>
    <message>
        <source>ライブラリのコピー %1 に名前を付けられません (%2)</source>
        <translation>cannot give the library copy its name %1 (%2)</translation>
    </message>
    <message>
        <source>再生リストを読み込めません (%1)</source>
        <translation>cannot read the playlist (%1)</translation>
    </message>
    <message>
        <source>再生リストに追加できません (%1)</source>
        <translation>cannot add to the playlist (%1)</translation>
    </message>
    <message>
        <source>再生リスト %1 はシンボリックリンクなので追加しません</source>
        <translation>the playlist %1 is a symbolic link: nothing added</translation>
    </message>
    <message>
        <source>再生リスト %1 を開けません (%2)</source>
        <translation>cannot open the playlist %1 (%2)</translation>
    </message>
    <message>
        <source>再生リスト %1 は通常のファイルではありません</source>
        <translation>the playlist %1 is not a regular file</translation>
    </message>
    <message>
        <source>再生リスト %1 をロックできません (%2)</source>
        <translation>cannot lock the playlist %1 (%2)</translation>
    </message>
    <message>
        <source>%1 に %2 の空いている名前がありません</source>
        <translation>no free name for %2 in %1</translation>
    </message>
    <message>
        <source>ライブラリ %1 の再生リストを他のプログラムが %2 秒放しませんでした</source>
        <translation>another program held the playlist of the library %1 for %2 seconds</translation>
    </message>
</context>
<context>
    <name>velmora-convert</name>
    <message>
        <source>%1 には %2 から %3 までの整数を指定してください (&apos;%4&apos;)</source>
        <translation>%1 takes a whole number from %2 to %3 (&apos;%4&apos;)</translation>
    </message>
    <message>
        <source>%1 には %2 のどれかを指定してください (&apos;%3&apos;)</source>
        <translation>%1 takes one of %2 (&apos;%3&apos;)</translation>
    </message>
    <message>
        <source>%1 には libx264 か mpeg4 を指定してください (&apos;%2&apos;)</source>
        <translation>%1 takes libx264 or mpeg4 (&apos;%2&apos;)</translation>
    </message>
    <message>
        <source>%1 には保存先のフォルダを指定してください</source>
        <translation>%1 takes the destination folder</translation>
    </message>
    <message>
        <source>知らないオプションです: %1 (--help で使い方を表示します)</source>
        <translation>unknown option: %1 (--help shows how to use velmora-convert)</translation>
    </message>
    <message>
        <source>%1 には値が必要です</source>
        <translation>%1 needs a value</translation>
    </message>
    <message>
        <source>%1 は値をとりません</source>
        <translation>%1 takes no value</translation>
    </message>
    <message>
        <source>プリセットがありません (profile.txt が空です)</source>
        <translation>there are no presets (profile.txt is empty)</translation>
    </message>
    <message>
        <source>--preset の番号は 1 から %1 までです (&apos;%2&apos;)</source>
        <translation>--preset numbers go from 1 to %1 (&apos;%2&apos;)</translation>
    </message>
    <message>
        <source>--preset &apos;%1&apos; にあてはまるプリセットが複数あります: %2</source>
        <translation>--preset &apos;%1&apos; matches several presets: %2</translation>
    </message>
    <message>
        <source>--preset &apos;%1&apos; にあてはまるプリセットがありません (--list-presets で一覧を表示します)</source>
        <translation>--preset &apos;%1&apos; matches no preset (--list-presets lists them)</translation>
    </message>
    <message>
        <source>%1 を起動できません</source>
        <translation>cannot start %1</translation>
    </message>
    <message>
        <source>%1 は ffmpeg の呼び出しを示しませんでした</source>
        <translation>%1 did not show the ffmpeg call</translation>
    </message>
    <message>
        <source>使い方: velmora-convert [オプション] ファイル|フォルダ...
動画を Apple の iPod / iPhone / iPad で再生できる MP4 に変換します。フォルダはその下のファイルをすべて変換します。

  -p, --preset N|名前     プリセット (番号は 1 から。名前は一部だけでも可。既定は 1)
  -o, --output フォルダ   保存先 (既定は今いるフォルダ)
      --fps N             フレームレート 1..30
      --video-kbps N      動画のビットレート 48..2500
      --audio-kbps N      音声のビットレート 16..160
      --sample-rate HZ    音声のサンプルレート 48000, 44100, 22050, 11025, 8000
      --size 幅x高さ      160x120, 320x240, 640x480, 240x160, 360x240, 480x320, 720x480, 1280x720
      --codec 名前        libx264 か mpeg4
      --two-pass          2パスエンコード (変換時間2倍)
      --add-to-library    変換結果をライブラリに登録する
      --skip-existing     保存先に完成した変換結果があるファイルは変換しない
      --list-presets      プリセットの一覧を表示する
      --dry-run           変換せず、実行する ffmpeg のコマンドラインを表示する
      --verbose           --dry-run でプログラムの ffmpeg.exe への指示も表示する
  -q, --quiet             進み具合を表示しない (失敗は表示する)
  -h, --help              この説明を表示する
      --version           版を表示する

終了コード: 0 すべて変換できた, 1 変換できないファイルがあった, 2 使い方や準備の誤り, 130 Ctrl+C で中止した
</source>
        <translation>Usage: velmora-convert [options] file|folder...
Converts videos into MP4 files that Apple&apos;s iPod / iPhone / iPad play. A folder converts every file below it.

  -p, --preset N|name     preset (numbers from 1; a name, or a part only one name holds; default 1)
  -o, --output folder     destination (default: the current folder)
      --fps N             frame rate 1..30
      --video-kbps N      video bit rate 48..2500
      --audio-kbps N      audio bit rate 16..160
      --sample-rate HZ    audio sample rate 48000, 44100, 22050, 11025, 8000
      --size WxH          160x120, 320x240, 640x480, 240x160, 360x240, 480x320, 720x480, 1280x720
      --codec name        libx264 or mpeg4
      --two-pass          two-pass encoding (takes twice as long)
      --add-to-library    add the results to the video library
      --skip-existing     leave files whose whole result is already in the destination
      --list-presets      list the presets
      --dry-run           convert nothing; show the ffmpeg calls that would run
      --verbose           with --dry-run, also show the program&apos;s command lines to ffmpeg.exe
  -q, --quiet             no progress (failures are still shown)
  -h, --help              show this text
      --version           show the version

Exit status: 0 all converted, 1 some files not converted, 2 a usage or set-up error, 130 stopped by Ctrl+C
</translation>
    </message>
    <message>
        <source>%1 が見つかりません</source>
        <translation>%1 is not found</translation>
    </message>
    <message>
        <source>変換済みなので飛ばします: %1 -&gt; %2</source>
        <translation>already converted, skipped: %1 -&gt; %2</translation>
    </message>
    <message>
        <source>変換するファイルかフォルダを指定してください (--help で使い方を表示します)</source>
        <translation>name the files or folders to convert (--help shows how to use velmora-convert)</translation>
    </message>
    <message>
        <source>見つかりません: %1</source>
        <translation>not found: %1</translation>
    </message>
    <message>
        <source> (パス %1/2)</source>
        <translation> (pass %1/2)</translation>
    </message>
    <message>
        <source>  残り %1</source>
        <translation>  %1 left</translation>
    </message>
    <message>
        <source>変換しました: %1 -&gt; %2</source>
        <translation>converted: %1 -&gt; %2</translation>
    </message>
    <message>
        <source>中止しました: %1</source>
        <translation>cancelled: %1</translation>
    </message>
    <message>
        <source>変換できませんでした: %1 (%2)</source>
        <translation>not converted: %1 (%2)</translation>
    </message>
    <message>
        <source>中止しました。</source>
        <translation>Stopped. </translation>
    </message>
    <message>
        <source>%1 件すべて変換しました: %2</source>
        <translation>All files converted (%1): %2</translation>
    </message>
    <message>
        <source>%1 件のうち %2 件を変換しました。変換していないファイル:</source>
        <translation>%2 of %1 files converted. Not converted:</translation>
    </message>
    <message>
        <source>ほか %1 件は中止のため手を付けていません</source>
        <translation>%1 more not started: the run was stopped</translation>
    </message>
    <message>
        <source>ライブラリに登録しました: %1</source>
        <translation>Added to the library: %1</translation>
    </message>
    <message>
        <source>記録: %1</source>
        <translation>Log: %1</translation>
    </message>
</context>
</TS>
